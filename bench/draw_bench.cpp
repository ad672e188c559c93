// Cost of drawing one frame of the demo, batched (DrawFrame) against the
// literal order (one Allegro call per line, outline, disc and label) in the
// same run: gas 1997 of radius 5, 2001 circles apart, a pile of 300 balls of
// radius 10 as quick right clicks leave them, and smaller cases; then the
// overlap scan alone. Gas 493 also with inspect mode's overlay, in the same
// run, and the overlay alone on a cleared screen (against Panel/none).
//
// Then gas 493 after a simulated minute, the same frame with and without the
// physics panel (key G), the panel alone on a cleared screen, and its
// figures alone.
//
// Drawing needs a display (under Xvfb: xvfb-run -a -s "-screen 0 1024x768x24"
// draw_bench); without one only the overlap scan is measured. Time is wall
// time (Mesa's software renderer draws in threads of its own); the CPU column
// is the whole process's CPU time, all threads, per frame.

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_primitives.h>
#include <allegro5/allegro_ttf.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "arena/Arena.h"
#include "app/Draw.h"
#include "app/EventLoop.h"
#include "app/PointedBallDraw.h"
#include "app/PhysicsPanel.h"
#include "geometry/OverlapScan.h"
#include "scenes/EngineOutput.h"
#include "scenes/Physics.h"
#include "scenes/Scenes.h"

namespace {

ALLEGRO_DISPLAY* display = nullptr;

// The arena with `count` entries in use: the walls, the first ball, and
// launched balls of radius 6 spread on a grid inside the walls so that none
// overlaps anything (the common case: each ball costs one body, two arrows
// and a label, and the scan finds nothing). Their velocities point at
// pseudo-random places on the screen, as clicks there would give.
std::unique_ptr<Arena> MakeScene(std::uint32_t count) {
    auto arena = std::make_unique<Arena>();
    BuildArena(*arena);
    std::uint32_t seed = 12345;
    auto next = [&seed](int bound) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(bound));
    };
    const double spacing = 14.0;
    for (double y = 20; y < kScreenHeight && arena->circleCount < count; y += spacing) {
        for (double x = 20; x < kScreenWidth && arena->circleCount < count; x += spacing) {
            Circle candidate(x, y, 6);
            bool clear = true;
            for (std::uint32_t k = 0; k < 5 && clear; ++k) clear = !Overlaps(candidate, arena->circles[k]);
            if (!clear) continue;
            arena->mouseX = next(kScreenWidth);
            arena->mouseY = next(kScreenHeight);
            AddBall(*arena, 6);
            arena->circles[arena->circleCount - 1].motion.pos = Vec2(x, y);
        }
    }
    if (arena->circleCount != count) {
        std::fprintf(stderr, "draw_bench: only %u circles fit on the grid\n", arena->circleCount);
        std::exit(1);
    }
    return arena;
}

const Arena& Scene(std::uint32_t count) {
    static std::map<std::uint32_t, std::unique_ptr<Arena>> scenes;
    std::unique_ptr<Arena>& scene = scenes[count];
    if (!scene) scene = MakeScene(count);
    return *scene;
}

// The first ball, then balls of the given radius launched in one frame from
// the centre towards one point: they lie exactly on each other, and on the
// first ball, until `count` entries are in use.
std::unique_ptr<Arena> MakePile(std::uint32_t count, double radius) {
    auto arena = std::make_unique<Arena>();
    BuildArena(*arena);
    arena->mouseX = 700;
    arena->mouseY = 300;
    while (arena->circleCount < count) AddBall(*arena, radius);
    return arena;
}

const Arena& Pile(std::uint32_t count, double radius) {
    static std::map<std::pair<std::uint32_t, double>, std::unique_ptr<Arena>> piles;
    std::unique_ptr<Arena>& pile = piles[{count, radius}];
    if (!pile) pile = MakePile(count, radius);
    return *pile;
}

// Gas of 1997 balls of radius 5 after three steps, as arena-sim builds it.
const Arena& Gas1997() {
    static std::unique_ptr<Arena> gas;
    if (!gas) {
        gas = std::make_unique<Arena>();
        BuildGas(*gas, 1997, 12345, 5.0);
        for (int k = 0; k < 3; ++k) gas->table.Step(kFrameTime);
    }
    return *gas;
}

// Gas of 493 balls, as `arena-demo --scene gas --balls 493` shows it after
// three steps.
const Arena& Gas493() {
    static std::unique_ptr<Arena> gas;
    if (!gas) {
        gas = std::make_unique<Arena>();
        BuildGas(*gas, 493, 12345);
        for (int k = 0; k < 3; ++k) gas->table.Step(kFrameTime);
    }
    return *gas;
}

// Gas 493 of radius 10 as the demo holds it after a simulated minute: the
// world, and the drift of that minute for the panel.
const AppState& Gas493Minute() {
    static std::unique_ptr<AppState> gas;
    if (!gas) {
        gas = std::make_unique<AppState>();
        Options options;
        options.scene = Scene::Gas;
        options.balls = 493;
        StartScene(*gas, options);
        EngineOutput dropped(false);
        for (int k = 0; k < 3600; ++k) StepWorld(*gas);
    }
    return *gas;
}

// The same frame of gas 493 with inspect mode's overlay and without it, in
// one run: the pointer on ball 250, whose next contact is drawn.
void InspectFrame(benchmark::State& state, bool inspect) {
    const Arena& arena = Gas493();
    const Vec2 pointer = arena.circles[250].motion.pos;
    const double now = 3 * kFrameTime;
    const std::function<void()> overlay = [&arena, pointer, now] {
        DrawPointedBallView(ViewPointedBall(arena, pointer.x, pointer.y, now));
    };
    for (auto _ : state) DrawFrame(display, arena, true, "", Shown(), inspect ? overlay : nullptr);
    state.counters["balls"] = arena.circleCount - 4;
}

// Inspect mode's overlay alone, the view worked out and drawn over a cleared
// back buffer, to set against Panel/none (the clearing and flip alone).
void InspectAlone(benchmark::State& state) {
    const Arena& arena = Gas493();
    const Vec2 pointer = arena.circles[250].motion.pos;
    for (auto _ : state) {
        al_set_target_backbuffer(display);
        al_clear_to_color(al_map_rgb(0, 0, 0));
        DrawPointedBallView(ViewPointedBall(arena, pointer.x, pointer.y, 3 * kFrameTime));
        al_flip_display();
    }
}

double SimulatedSeconds(const AppState& state) { return static_cast<double>(state.figures.steps) * kFrameTime; }

void Gas493Frame(benchmark::State& state, bool panel) {
    const AppState& gas = Gas493Minute();
    const double now = SimulatedSeconds(gas);
    for (auto _ : state) {
        DrawFrame(display, gas.arena, true, "", Shown(), [&gas, now, panel] {
            if (panel) DrawPhysicsPanel(gas.arena, gas.drift, now);
        });
    }
    state.counters["balls"] = gas.arena.circleCount - 4;
}

// The panel alone, over a cleared back buffer, against the clearing and flip
// alone: its cost without the noise of a whole frame.
void PanelAlone(benchmark::State& state, bool panel) {
    const AppState& gas = Gas493Minute();
    const double now = SimulatedSeconds(gas);
    for (auto _ : state) {
        al_set_target_backbuffer(display);
        al_clear_to_color(al_map_rgb(0, 0, 0));
        if (panel) DrawPhysicsPanel(gas.arena, gas.drift, now);
        al_flip_display();
    }
}

// What the panel computes per frame, without drawing: the speeds, their
// figures and histogram, the drift's columns.
void BM_PhysicsFigures(benchmark::State& state) {
    const AppState& gas = Gas493Minute();
    const double now = SimulatedSeconds(gas);
    for (auto _ : state) {
        const std::vector<double> speeds = GasSpeeds(gas.arena);
        const GasFigures figures = FiguresOfSpeeds(speeds);
        const SpeedHistogram histogram = Histogram(speeds, kPanelBins, 3.0 * std::sqrt(figures.meanSquare));
        const std::vector<DriftColumn> columns = DriftColumns(gas.drift, now, 324);
        benchmark::DoNotOptimize(histogram.counts.data());
        benchmark::DoNotOptimize(columns.data());
    }
}

// DrawFrame with the balls in the literal order.
void DrawFrameLiteralOrder(const Arena& arena, const Shown& shown = Shown()) {
    al_set_target_bitmap(frameBitmap);
    al_clear_to_color(al_map_rgb(0, 0, 0));
    DrawSceneLiteral(arena, shown);
    al_draw_textf(textFont, al_map_rgb(0, 255, 255), kScreenWidth / 2.0f, 10.0f, ALLEGRO_ALIGN_CENTRE,
                  "Escape count %d", EscapeCount(arena));
    al_set_target_backbuffer(display);
    al_draw_bitmap(frameBitmap, 0, 0, 0);
    al_flip_display();
}

// DrawFrame unbatched, to show what the batch itself saves: each drawing
// that can still be seen (BallDrawings, without the limit on a run of one
// label), one Allegro call per line, outline, disc and label.
void DrawFrameOnce(const Arena& arena) {
    al_set_target_bitmap(frameBitmap);
    al_clear_to_color(al_map_rgb(0, 0, 0));
    for (std::uint32_t k = 0; k < 4; ++k) DrawOutline(arena.circles[k], al_map_rgb(255, 255, 255));
    std::vector<OverlapPair> pairs;
    FindOverlaps(arena.circles.data(), arena.circleCount, pairs);
    std::vector<Drawing> drawings;
    BallDrawings(arena, pairs, [&arena](std::uint32_t index) { return LabelInsideBody(arena, index); }, drawings);
    for (Drawing d : drawings) {
        const Circle& circle = arena.circles[d.index];
        switch (d.kind) {
            case DrawingKind::kBodyGreen: DrawBody(circle, al_map_rgb(0, 255, 0)); break;
            case DrawingKind::kLabelWhite: DrawLabel(circle, d.index, al_map_rgb(255, 255, 255)); break;
            case DrawingKind::kBodyRed: DrawBody(circle, al_map_rgb(255, 0, 0)); break;
            case DrawingKind::kLabelBlue: DrawLabel(circle, d.index, al_map_rgb(0, 0, 255)); break;
        }
    }
    al_draw_textf(textFont, al_map_rgb(0, 255, 255), kScreenWidth / 2.0f, 10.0f, ALLEGRO_ALIGN_CENTRE,
                  "Escape count %d", EscapeCount(arena));
    al_set_target_backbuffer(display);
    al_draw_bitmap(frameBitmap, 0, 0, 0);
    al_flip_display();
}

enum Way { kBatched, kLiteral, kOnce };

template <class Scene>
void Frame(benchmark::State& state, Scene scene, Way way, Shown shown = Shown()) {
    const Arena& arena = scene();
    for (auto _ : state) {
        if (way == kBatched) {
            DrawFrame(display, arena, true, "", shown);
        } else if (way == kOnce) {
            DrawFrameOnce(arena);
        } else {
            DrawFrameLiteralOrder(arena, shown);
        }
    }
    state.counters["balls"] = arena.circleCount - 4;
}

// 300 quick left clicks at one point, three between steps: the balls of
// radius 50 leave the centre one after another, overlapping as a chain.
const Arena& Chain300() {
    static std::unique_ptr<Arena> chain;
    if (!chain) {
        chain = std::make_unique<Arena>();
        BuildArena(*chain);
        chain->mouseX = 512;
        chain->mouseY = 284;
        for (int k = 0; k < 300; ++k) {
            AddBall(*chain, 50);
            if (k % 3 == 2) chain->table.Step(kFrameTime);
        }
    }
    return *chain;
}

const Arena& Apart2001() { return Scene(kMaxCircles); }
const Arena& Apart100() { return Scene(100); }
const Arena& Pile300Radius10() { return Pile(305, 10); }
const Arena& Pile60() { return Pile(65, 50); }
const Arena& Start() { return Scene(5); }

void RegisterFrames() {
    struct Case {
        const char* name;
        const Arena& (*scene)();
        bool literal;  // also in the literal order (once, where that takes seconds)
    };
    const Case cases[] = {
        {"start", Start, true},
        {"gas_1997_radius_5", Gas1997, true},
        {"apart_2001", Apart2001, true},
        {"apart_100", Apart100, true},
        {"pile_300_radius_10", Pile300Radius10, true},
        {"pile_60_radius_50", Pile60, true},
        {"chain_300_radius_50", Chain300, true},
    };
    for (const Case& c : cases) {
        const std::string name = std::string("Frame/") + c.name;
        benchmark::RegisterBenchmark((name + "/batched").c_str(), [c](benchmark::State& s) { Frame(s, c.scene, kBatched); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark((name + "/once_unbatched").c_str(),
                                     [c](benchmark::State& s) { Frame(s, c.scene, kOnce); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
        if (!c.literal) continue;
        auto* literal = benchmark::RegisterBenchmark((name + "/literal").c_str(),
                                                     [c](benchmark::State& s) { Frame(s, c.scene, kLiteral); });
        literal->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
        if (c.scene == Pile300Radius10) literal->Iterations(1);
    }
    for (const bool inspect : {false, true}) {
        benchmark::RegisterBenchmark(inspect ? "Frame/gas_493/inspect" : "Frame/gas_493/batched",
                                     [inspect](benchmark::State& s) { InspectFrame(s, inspect); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
    }
    benchmark::RegisterBenchmark("Inspect/gas_493/alone", InspectAlone)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
    for (const bool panel : {false, true}) {
        benchmark::RegisterBenchmark(panel ? "Frame/gas_493_minute/physics_panel" : "Frame/gas_493_minute/batched",
                                     [panel](benchmark::State& s) { Gas493Frame(s, panel); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
    }
    for (const bool panel : {false, true}) {
        benchmark::RegisterBenchmark(panel ? "Panel/gas_493/alone" : "Panel/none",
                                     [panel](benchmark::State& s) { PanelAlone(s, panel); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
    }
    // What hiding costs nothing saves: V, A and L, then all three, on gas 1997.
    const std::pair<const char*, Shown> hidden[] = {
        {"velocities_hidden", ShownHiding(true, false, false)},
        {"accelerations_hidden", ShownHiding(false, true, false)},
        {"labels_hidden", ShownHiding(false, false, true)},
        {"all_hidden", ShownHiding(true, true, true)},
    };
    for (const auto& h : hidden) {
        const Shown shown = h.second;
        benchmark::RegisterBenchmark((std::string("Frame/gas_1997_radius_5/") + h.first).c_str(),
                                     [shown](benchmark::State& s) { Frame(s, Gas1997, kBatched, shown); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
    }
}

// The loop over every pair that the literal order runs (ForEachOverlap),
// against which the grid scan below is measured.
void BM_OverlapScanAllPairs(benchmark::State& state) {
    const Arena& arena = Scene(static_cast<std::uint32_t>(state.range(0)));
    std::int64_t found = 0;
    for (auto _ : state) {
        for (std::uint32_t i = 4; i < arena.circleCount; ++i) {
            ForEachOverlap(arena, i, [&found](std::uint32_t) { ++found; });
        }
        benchmark::DoNotOptimize(found);
    }
    // Each ball against every other entry in use.
    const std::int64_t tests = static_cast<std::int64_t>(arena.circleCount - 4) * (arena.circleCount - 1);
    state.SetItemsProcessed(state.iterations() * tests);
    state.counters["overlaps"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

// The grid scan DrawScene uses: every overlapping pair once, walls included.
void BM_OverlapScan(benchmark::State& state) {
    const Arena& arena = Scene(static_cast<std::uint32_t>(state.range(0)));
    std::vector<OverlapPair> pairs;
    for (auto _ : state) {
        FindOverlaps(arena.circles.data(), arena.circleCount, pairs);
        benchmark::DoNotOptimize(pairs.data());
    }
    state.counters["pairs"] = static_cast<double>(pairs.size());
}

// Working out what the piled balls draw, without drawing: the overlap scan
// (about two million pairs for the full pile) and BallDrawings.
void BM_PileDrawingOrder(benchmark::State& state) {
    const Arena& arena = Pile(static_cast<std::uint32_t>(state.range(0)), 50);
    std::vector<OverlapPair> pairs;
    std::vector<Drawing> drawings;
    for (auto _ : state) {
        FindOverlaps(arena.circles.data(), arena.circleCount, pairs);
        BallDrawings(arena, pairs, [](std::uint32_t) { return true; }, drawings);
        benchmark::DoNotOptimize(drawings.data());
    }
    state.counters["pairs"] = static_cast<double>(pairs.size());
    state.counters["drawings"] = static_cast<double>(drawings.size());
}

// What inspect mode works out for a frame of gas 493, without drawing: the
// ball under the pointer (the overlap scan and the painting order) and its
// next contact.
void BM_InspectView(benchmark::State& state) {
    const Arena& arena = Gas493();
    const Vec2 pointer = arena.circles[250].motion.pos;
    int partner = 0;
    for (auto _ : state) {
        const PointedBallView view = ViewPointedBall(arena, pointer.x, pointer.y, 3 * kFrameTime);
        partner = view.partner;
        benchmark::DoNotOptimize(partner);
    }
    state.counters["partner"] = partner;
}

// As the demo starts up; false when there is no display to draw on.
bool SetUpDrawing() {
    if (!al_init() || !al_init_primitives_addon() || !al_init_font_addon() || !al_init_ttf_addon()) {
        return false;
    }
    al_set_new_display_flags(ALLEGRO_WINDOWED | ALLEGRO_OPENGL);
    display = al_create_display(kScreenWidth, kScreenHeight);
    if (display == nullptr) return false;
    textFont = al_load_ttf_font(ARENA_BENCH_FONT, -36, 0);
    figuresFont = al_load_ttf_font(ARENA_BENCH_FONT, -20, 0);
    frameBitmap = al_create_bitmap(kScreenWidth, kScreenHeight);
    return textFont != nullptr && figuresFont != nullptr && frameBitmap != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (SetUpDrawing()) {
        RegisterFrames();
    } else {
        const char* name = std::getenv("DISPLAY");
        std::printf("draw_bench: no usable display (DISPLAY=%s): DrawFrame not measured; "
                    "run it under xvfb-run -a -s \"-screen 0 1024x768x24\"\n",
                    name != nullptr ? name : "unset");
    }
    BENCHMARK(BM_OverlapScanAllPairs)->Arg(100)->Arg(kMaxCircles)->Unit(benchmark::kMicrosecond);
    BENCHMARK(BM_OverlapScan)->Arg(100)->Arg(kMaxCircles)->Unit(benchmark::kMicrosecond);
    BENCHMARK(BM_PileDrawingOrder)->Arg(65)->Arg(kMaxCircles)->Unit(benchmark::kMillisecond);
    BENCHMARK(BM_InspectView)->Unit(benchmark::kMicrosecond);
    BENCHMARK(BM_PhysicsFigures)->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
