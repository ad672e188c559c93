// Runs one of arena-sim's scenes step by step, as the demo's timer would,
// and writes where every ball is after each step, so that the demo's pictures
// can be checked against the same scene computed without a window.
// Usage: scene_positions OUTPUT_FILE [arena-sim options]
// OUTPUT_FILE gets one line per step, from 0 (the start) to the last given
// by --seconds: "x y" of each ball (entries 4 on) in entry order.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "arena/Arena.h"
#include "scenes/EngineOutput.h"
#include "scenes/Options.h"
#include "scenes/Scenes.h"

namespace {

void WriteBalls(std::FILE* out, const Arena& arena) {
    for (std::uint32_t k = 4; k < arena.circleCount; ++k) {
        const Vec2& p = arena.circles[k].motion.pos;
        std::fprintf(out, k == 4 ? "%.4f %.4f" : " %.4f %.4f", p.x, p.y);
    }
    std::fputc('\n', out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FILE [arena-sim options]\n", argv[0]);
        return 2;
    }
    const ParseResult parsed = ParseOptions(std::vector<std::string>(argv + 2, argv + argc));
    if (!parsed.ok) {
        std::fprintf(stderr, "%s: %s\n", argv[0], parsed.error.c_str());
        return 2;
    }
    const Options& options = parsed.options;
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }

    auto arena = std::make_unique<Arena>();
    BuildScene(*arena, options);
    ClickFeeder clicks(options.scene == Scene::Clicks ? options.balls : 0, options.seed);
    EngineOutput dropped(false);  // the contact lines are not wanted here
    WriteBalls(out, *arena);
    for (std::int64_t step = 0; step < options.steps; ++step) {
        clicks.BeforeStep(*arena, step);
        arena->table.Step(kFrameTime);
        WriteBalls(out, *arena);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
