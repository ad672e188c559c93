// Time of contact per pair, whole steps of the demo's arena, and the energy
// sum the demo adds to each step.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "arena/Arena.h"
#include "intercept/Intercept.h"
#include "scenes/Measure.h"
#include "scenes/Scenes.h"

namespace {

struct Pair {
    Circle first;
    Circle second;
};

// Pairs of the magnitudes the demo produces. Equal accelerations take the
// uniform-motion model; a ball against a resting wall takes the quartic one.
std::vector<Pair> MakePairs(bool equalAcceleration) {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> pos(0, 1024), vel(-500, 500), acc(-200, 200);
    std::vector<Pair> pairs;
    for (int n = 0; n < 4096; ++n) {
        Circle a(pos(rng), pos(rng), 10), b(pos(rng), pos(rng), equalAcceleration ? 10 : 1260.6537986299013);
        a.motion.vel = Vec2(vel(rng), vel(rng));
        a.motion.acc = Vec2(0, acc(rng));
        if (equalAcceleration) {
            b.motion.vel = Vec2(vel(rng), vel(rng));
            b.motion.acc = a.motion.acc;
        }
        pairs.push_back({a, b});
    }
    return pairs;
}

void ComputeInterceptModel(benchmark::State& state) {
    const std::vector<Pair> pairs = MakePairs(state.range(0) == 0);
    std::size_t k = 0;
    int contacts = 0;
    for (auto _ : state) {
        const Pair& p = pairs[k++ & 4095];
        const double t = ComputeIntercept(p.first, p.second);
        contacts += t >= 0;
        benchmark::DoNotOptimize(t);
    }
    state.SetLabel(state.range(0) == 0 ? "quadratic model" : "quartic model");
    state.counters["contact share"] = benchmark::Counter(contacts, benchmark::Counter::kAvgIterations);
}
BENCHMARK(ComputeInterceptModel)->Arg(0)->Arg(1);

// The arena with n balls of radius 10 at random places inside it, moving
// at random under the click acceleration (0, -100).
void FillArena(Arena& arena, int n) {
    BuildWalls(arena);
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> x(120, 904), y(120, 648), v(-200, 200);
    for (int k = 0; k < n; ++k) {
        const double px = x(rng), py = y(rng), vx = v(rng), vy = v(rng);
        PlaceBall(arena, px, py, 10, Vec2(vx, vy), Vec2(0, -100));
    }
}

void StepArena(benchmark::State& state) {
    static Arena arena;
    FillArena(arena, static_cast<int>(state.range(0)));
    // Keep the engine's contact lines out of the benchmark's report.
    std::fflush(stdout);
    const int savedStdout = dup(STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    arena.table.Step(kFrameTime);  // first step computes every pair once
    const std::uint64_t passes0 = arena.table.passCount;
    long contacts = 0;
    for (auto _ : state) contacts += arena.table.Step(kFrameTime);
    std::fflush(stdout);
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);
    close(devNull);
    state.counters["passes/step"] =
        benchmark::Counter(static_cast<double>(arena.table.passCount - passes0), benchmark::Counter::kAvgIterations);
    state.counters["contacts/step"] = benchmark::Counter(static_cast<double>(contacts), benchmark::Counter::kAvgIterations);
    state.counters["escaped"] = EscapeCount(arena);
}
BENCHMARK(StepArena)->Arg(10)->Arg(100)->Arg(500)->Arg(1997)->Unit(benchmark::kMillisecond);

// The gas scene, one Step per iteration, with either engine: the same
// contacts, so the ratio of the two times is the fast engine's gain.
void GasStep(benchmark::State& state) {
    auto arena = std::make_unique<Arena>();
    BuildGas(*arena, static_cast<int>(state.range(0)), 12345, static_cast<double>(state.range(2)));
    arena->table.engine = state.range(1) == 0 ? StepEngine::Fast : StepEngine::Literal;
    std::fflush(stdout);
    const int savedStdout = dup(STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    arena->table.Step(kFrameTime);  // first step computes every pair once
    long contacts = 0;
    for (auto _ : state) contacts += arena->table.Step(kFrameTime);
    std::fflush(stdout);
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);
    close(devNull);
    state.SetLabel(state.range(1) == 0 ? "fast" : "literal");
    state.counters["contacts/step"] = benchmark::Counter(static_cast<double>(contacts), benchmark::Counter::kAvgIterations);
    state.counters["steps/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Arguments: balls, engine (0 fast, 1 literal), radius. The demo's full
// capacity, 1997 balls of radius 5, with the fast engine only: one literal
// step of it takes minutes.
BENCHMARK(GasStep)
    ->ArgsProduct({{50, 200, 493}, {0, 1}, {10}})
    ->Args({1997, 0, 5})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

// What the demo adds to every step for its drift window, shown or not: the
// world's energy, one pass over the balls. To set against GasStep's sizes.
void GasEnergy(benchmark::State& state) {
    auto arena = std::make_unique<Arena>();
    BuildGas(*arena, static_cast<int>(state.range(0)), 12345, static_cast<double>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(TotalEnergy(*arena));
}
// Arguments: balls, radius.
BENCHMARK(GasEnergy)->Args({493, 10})->Args({1997, 5})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
