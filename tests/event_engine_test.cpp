// The event engine on long runs and on the figures of the gas: what it must
// share with the fast engine where bits cannot be compared.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SceneOptions.h"
#include "arena/Arena.h"
#include "eventstep/CellCrossing.h"
#include "geometry/OverlapScan.h"
#include "scenes/Measure.h"
#include "scenes/Physics.h"
#include "scenes/Scenes.h"
#include "step/ContactLine.h"

namespace {

// The engine's contact lines go to a sink for the length of a run.
class Quiet {
public:
    Quiet() : saved_(stdout), sink_(std::fopen("/dev/null", "w")) {
        std::fflush(stdout);
        if (sink_ != nullptr) stdout = sink_;
    }
    ~Quiet() {
        stdout = saved_;
        if (sink_ != nullptr) std::fclose(sink_);
    }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

private:
    std::FILE* saved_;
    std::FILE* sink_;
};

// Pairs of circles, not both fixed, that overlap (the walls overlap each other).
int OverlappingPairs(const Arena& arena, std::vector<OverlapPair>& pairs) {
    FindOverlaps(arena.circles.data(), arena.circleCount, pairs);
    int count = 0;
    for (const OverlapPair& p : pairs) {
        if (!(arena.circles[p.a].fixed && arena.circles[p.b].fixed)) ++count;
    }
    return count;
}

struct RunFigures {
    std::int64_t contacts = 0;
    double ksDistance = 0.0;
    double energyDrift = 0.0;  // relative, start to end
    int escapes = 0;
    int overlaps = 0;  // steps that ended with an overlap
};

RunFigures RunGas(Options options, StepEngine engine, double seconds, bool checkOverlaps) {
    options.engine = engine;
    auto arena = std::make_unique<Arena>();
    BuildScene(*arena, options);
    const double energy = TotalEnergy(*arena);
    RunFigures figures;
    std::vector<OverlapPair> pairs;
    const std::int64_t steps = std::llround(seconds / kFrameTime);
    Quiet quiet;
    for (std::int64_t step = 0; step < steps; ++step) {
        figures.contacts += arena->table.Step(kFrameTime);
        if (checkOverlaps && OverlappingPairs(*arena, pairs) > 0) ++figures.overlaps;
    }
    figures.escapes = EscapeCount(*arena);
    figures.ksDistance = ReadGasFigures(*arena).ksDistance;
    figures.energyDrift = EnergyDrift(TotalEnergy(*arena), energy);
    return figures;
}

struct Spread {
    double mean = 0.0;
    double sd = 0.0;
};

Spread SpreadOf(const std::vector<double>& xs) {
    Spread s;
    for (double x : xs) s.mean += x;
    s.mean /= static_cast<double>(xs.size());
    for (double x : xs) s.sd += (x - s.mean) * (x - s.mean);
    s.sd = std::sqrt(s.sd / static_cast<double>(xs.size() - 1));
    return s;
}

// A coordinate leaves its cell through whichever boundary it crosses first,
// even when only the boundary it heads for is solved: over coordinates in,
// on and just outside the cell, under every sign of speed and acceleration.
TEST(EventEngine, ACoordinateLeavesItsCellThroughTheEarlierBoundary) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double low = 100.0, high = 111.5;
    const double speeds[] = {0.0, 1e-3, 2.0, 150.0, 4000.0};
    const double accelerations[] = {0.0, 1e-2, 100.0, 65280.0};
    int leftBothWays = 0;
    for (int n = 0; n < 20000; ++n) {
        const double x = n % 10 == 0 ? (n % 20 == 0 ? low : high) : low - 0.01 + (high - low + 0.02) * (0.5 + 0.5 * unit(random));
        const double v = speeds[n % 5] * (unit(random) < 0 ? -1 : 1) * (n % 7 == 0 ? 1.0 : 0.5 + unit(random) * 0.5);
        const double a = accelerations[(n / 5) % 4] * (unit(random) < 0 ? -1 : 1);
        const double up = cell_crossing::Root(x, v, a, high, +1);
        const double down = cell_crossing::Root(x, v, a, low, -1);
        Crossing expected;
        if (up < expected.time) expected = Crossing{up, +1};
        if (down < expected.time) expected = Crossing{down, -1};
        if (std::isfinite(up) && std::isfinite(down)) ++leftBothWays;
        const Crossing c = LeaveInterval(x, v, a, low, high);
        ASSERT_EQ(c.side, expected.side) << "x " << x << " v " << v << " a " << a;
        ASSERT_EQ(c.time, expected.time) << "x " << x << " v " << v << " a " << a;
    }
    // Coordinates that would leave through both boundaries, one after the
    // other, are among them.
    EXPECT_GT(leftBothWays, 1000);
}

// Over 60 s of gas, on several seeds, the contacts per simulated second, the
// KS distance to the Rayleigh law and the energy drift of the two engines
// agree within three standard errors of their difference. Each run is
// chaotic: the seeds give the spread. (The drift is mostly the response's
// own, a few thousandths a minute, the same rule in both engines.)
TEST(EventEngine, GasFiguresMatchTheFastEnginesWithinTheirSpread) {
    const std::vector<std::uint64_t> seeds = {1, 2, 3, 4, 5, 6};
    for (const int balls : {200, 493}) {
        SCOPED_TRACE(std::to_string(balls) + " balls");
        std::vector<double> rate[2], ks[2], drift[2];
        for (const std::uint64_t seed : seeds) {
            Options options = SceneOptions(Scene::Gas, balls);
            options.seed = seed;
            int e = 0;
            for (const StepEngine engine : {StepEngine::Fast, StepEngine::Event}) {
                const RunFigures f = RunGas(options, engine, 60.0, false);
                rate[e].push_back(static_cast<double>(f.contacts) / 60.0);
                ks[e].push_back(f.ksDistance);
                drift[e].push_back(f.energyDrift);
                EXPECT_EQ(f.escapes, 0);
                ++e;
            }
        }
        const double n = static_cast<double>(seeds.size());
        for (const auto& [what, xs] : {std::pair{"contacts per second", rate}, std::pair{"KS distance", ks},
                                       std::pair{"energy drift", drift}}) {
            const Spread fast = SpreadOf(xs[0]), event = SpreadOf(xs[1]);
            const double error = std::sqrt((fast.sd * fast.sd + event.sd * event.sd) / n);
            std::printf("gas %d, %s over %zu seeds: fast %.4g (sd %.3g), event %.4g (sd %.3g)\n", balls, what,
                        seeds.size(), fast.mean, fast.sd, event.mean, event.sd);
            EXPECT_LE(std::fabs(fast.mean - event.mean), 3.0 * error) << what;
            EXPECT_NE(fast.mean, 0.0) << what;
        }
    }
}

// No overlap after any step and no escape, on the crowded scene.
TEST(EventEngine, TheCrowdedGasStaysApartForAMinute) {
    Options options = SceneOptions(Scene::Gas, 1997);
    options.radius = 5.0;
    const RunFigures f = RunGas(options, StepEngine::Event, 60.0, true);
    EXPECT_EQ(f.overlaps, 0);
    EXPECT_EQ(f.escapes, 0);
    EXPECT_GT(f.contacts, 100000);
}

// Ten thousand balls of radius 2: the table keeps no entry per pair, and the
// gas holds together.
TEST(EventEngine, TenThousandBallsRunWithoutPairEntries) {
    Options options = SceneOptions(Scene::Gas, 10000);
    options.radius = 2.0;
    options.engine = StepEngine::Event;
    auto arena = std::make_unique<Arena>();
    BuildScene(*arena, options);
    std::vector<OverlapPair> pairs;
    Quiet quiet;
    std::int64_t contacts = 0;
    for (int step = 0; step < 30; ++step) {
        contacts += arena->table.Step(kFrameTime);
        ASSERT_EQ(OverlappingPairs(*arena, pairs), 0) << "step " << step;
    }
    EXPECT_EQ(arena->table.ctable.capacity(), 0u);
    EXPECT_GT(contacts, 10000);
    EXPECT_EQ(EscapeCount(*arena), 0);
}

// The long runs, when ARENA_LONG_RUNS is set (ctest label "long"): the demo
// for two simulated hours with no escape, and gas 200, 493 and 1,997 of
// radius 5 for ten minutes with no overlap.
TEST(EventEngineLong, DemoTwoHoursAndGasTenMinutes) {
    if (std::getenv("ARENA_LONG_RUNS") == nullptr) GTEST_SKIP() << "set ARENA_LONG_RUNS to run";
    {
        const RunFigures f = RunGas(SceneOptions(Scene::Demo, 0), StepEngine::Event, 7200.0, true);
        EXPECT_EQ(f.escapes, 0);
        EXPECT_EQ(f.overlaps, 0);
    }
    for (const auto& [balls, radius] : {std::pair{200, 10.0}, std::pair{493, 10.0}, std::pair{1997, 5.0}}) {
        SCOPED_TRACE(balls);
        Options options = SceneOptions(Scene::Gas, balls);
        options.radius = radius;
        const RunFigures f = RunGas(options, StepEngine::Event, 600.0, true);
        EXPECT_EQ(f.overlaps, 0);
        EXPECT_EQ(f.escapes, 0);
    }
}

}  // namespace
