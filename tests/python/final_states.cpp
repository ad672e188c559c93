// Runs a scene as arena-sim does (same options, same RunScene) and prints
// every circle's final state in hexadecimal floating point, one line each:
// "slot px py vx vy ax ay", so that the Python module's states can be
// compared with the programs' to the bit. arena-sim itself prints none.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "arena/Arena.h"
#include "scenes/EngineOutput.h"
#include "scenes/Options.h"
#include "scenes/Run.h"

int main(int argc, char** argv) {
    const ParseResult parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.ok) {
        std::fprintf(stderr, "final_states: %s\n", parsed.error.c_str());
        return 2;
    }
    auto arena = std::make_unique<Arena>();
    {
        EngineOutput quiet(false);
        RunScene(parsed.options, *arena);
    }
    for (std::uint32_t k = 0; k < arena->circleCount; ++k) {
        const MotionState& m = arena->circles[k].motion;
        std::printf("%u %a %a %a %a %a %a\n", k, m.pos.x, m.pos.y, m.vel.x, m.vel.y, m.acc.x, m.acc.y);
    }
    return 0;
}
