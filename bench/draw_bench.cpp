// Cost of drawing one frame of the demo (5 entries in use, as at the start,
// then 100, then all 2001), the same with the balls piled at one point as
// quick clicks leave them, and the overlap scan alone.
//
// DrawFrame needs a display (under Xvfb: xvfb-run -a -s "-screen 0 1024x768x24"
// draw_bench); without one only the overlap scan is measured.

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_primitives.h>
#include <allegro5/allegro_ttf.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "arena/Arena.h"
#include "app/Draw.h"
#include "geometry/OverlapScan.h"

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

void BM_DrawFrame(benchmark::State& state) {
    const Arena& arena = Scene(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) DrawFrame(display, arena, true);
}

// Balls of radius 50 (left clicks) piled; range(0) entries in use.
void BM_DrawFramePile(benchmark::State& state) {
    const Arena& arena = Pile(static_cast<std::uint32_t>(state.range(0)), 50);
    for (auto _ : state) DrawFrame(display, arena, true);
}

// Balls of radius 10 (right clicks) piled: their labels reach outside the
// ball, so every blue label is still drawn once per overlap.
void BM_DrawFramePileRadius10(benchmark::State& state) {
    const Arena& arena = Pile(static_cast<std::uint32_t>(state.range(0)), 10);
    for (auto _ : state) DrawFrame(display, arena, true);
}

// DrawFrame as it was, with the balls in the written order.
void DrawFrameWrittenOrder(const Arena& arena) {
    al_set_target_bitmap(frameBitmap);
    al_clear_to_color(al_map_rgb(0, 0, 0));
    for (std::uint32_t k = 0; k < 4; ++k) DrawOutline(arena.circles[k], al_map_rgb(255, 255, 255));
    DrawBallsLiteral(arena);
    al_draw_textf(textFont, al_map_rgb(0, 255, 255), 512.0f, 10.0f, ALLEGRO_ALIGN_CENTRE, "Escape count %d",
                  EscapeCount(arena));
    al_set_target_backbuffer(display);
    al_draw_bitmap(frameBitmap, 0, 0, 0);
    al_flip_display();
}

void BM_DrawFrameWrittenOrder(benchmark::State& state) {
    const Arena& arena = Scene(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) DrawFrameWrittenOrder(arena);
}

void BM_DrawFramePileWrittenOrder(benchmark::State& state) {
    const Arena& arena = Pile(static_cast<std::uint32_t>(state.range(0)), 50);
    for (auto _ : state) DrawFrameWrittenOrder(arena);
}

// The loop over every pair that the drawing used to run, for comparison.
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

// The grid scan the drawing uses now: every overlapping pair once, walls included.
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

// As the demo starts up; false when there is no display to draw on.
bool SetUpDrawing() {
    if (!al_init() || !al_init_primitives_addon() || !al_init_font_addon() || !al_init_ttf_addon()) {
        return false;
    }
    al_set_new_display_flags(ALLEGRO_WINDOWED | ALLEGRO_OPENGL);
    display = al_create_display(kScreenWidth, kScreenHeight);
    if (display == nullptr) return false;
    textFont = al_load_ttf_font(ARENA_BENCH_FONT, -36, 0);
    frameBitmap = al_create_bitmap(kScreenWidth, kScreenHeight);
    return textFont != nullptr && frameBitmap != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (SetUpDrawing()) {
        // Real time: Mesa's software renderer works in threads of its own.
        BENCHMARK(BM_DrawFrame)->Arg(5)->Arg(100)->Arg(kMaxCircles)->Unit(benchmark::kMillisecond)->UseRealTime();
        BENCHMARK(BM_DrawFrameWrittenOrder)->Arg(kMaxCircles)->Unit(benchmark::kMillisecond)->UseRealTime();
        // Entries in use: 5 + 10 and 5 + 60 balls piled, then the whole array.
        BENCHMARK(BM_DrawFramePile)->Arg(15)->Arg(65)->Arg(kMaxCircles)->Unit(benchmark::kMillisecond)->UseRealTime();
        BENCHMARK(BM_DrawFramePileWrittenOrder)->Arg(15)->Arg(65)->Unit(benchmark::kMillisecond)->UseRealTime();
        BENCHMARK(BM_DrawFramePileRadius10)->Arg(65)->Arg(305)->Unit(benchmark::kMillisecond)->UseRealTime();
    } else {
        const char* name = std::getenv("DISPLAY");
        std::printf("draw_bench: no usable display (DISPLAY=%s): DrawFrame not measured; "
                    "run it under xvfb-run -a -s \"-screen 0 1024x768x24\"\n",
                    name != nullptr ? name : "unset");
    }
    BENCHMARK(BM_OverlapScanAllPairs)->Arg(100)->Arg(kMaxCircles)->Unit(benchmark::kMicrosecond);
    BENCHMARK(BM_OverlapScan)->Arg(100)->Arg(kMaxCircles)->Unit(benchmark::kMicrosecond);
    BENCHMARK(BM_PileDrawingOrder)->Arg(65)->Arg(kMaxCircles)->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
