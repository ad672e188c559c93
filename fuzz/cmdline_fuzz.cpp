// The command line of arena-sim: ParseOptions on random argument vectors.
//
// Input: the arguments, separated by zero bytes.
//
// Checks: ParseOptions returns, with either options that are valid for
// the run or one error line (not empty, no control character).

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Check.h"
#include "scenes/Options.h"
#include "scenes/Scenes.h"

namespace {

constexpr std::size_t kMaxArguments = 32;

std::vector<std::string> SplitArguments(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    std::string current;
    for (std::size_t k = 0; k < size && args.size() < kMaxArguments; ++k) {
        if (data[k] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[k]));
        }
    }
    if (!current.empty() && args.size() < kMaxArguments) args.push_back(current);
    return args;
}

void CheckOptions(const Options& o) {
    FUZZ_CHECK(o.seconds > 0 && o.seconds <= kMaxSeconds, "seconds %g", o.seconds);
    // Whole steps of 1/60 s, rounded to nearest.
    FUZZ_CHECK(o.steps >= 1 && std::fabs(static_cast<double>(o.steps) - o.seconds * 60) <= 0.5 + 1e-9,
               "steps %lld for %g seconds",
               static_cast<long long>(o.steps), o.seconds);
    switch (o.scene) {
        case Scene::Demo: FUZZ_CHECK(o.balls == 0, "demo with %d balls", o.balls); break;
        case Scene::Gas:
            FUZZ_CHECK(o.radius >= kMinGasRadius && o.radius <= kMaxGasRadius, "gas radius %g", o.radius);
            FUZZ_CHECK(o.balls >= 1 && o.balls <= GasCapacity(o.radius), "gas with %d balls of radius %g", o.balls,
                       o.radius);
            break;
        case Scene::Clicks:
            FUZZ_CHECK(o.balls >= 1 && o.balls <= kMaxClickBalls, "clicks with %d balls", o.balls);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> args = SplitArguments(data, size);
    // Both programs' command lines: the demo's differs by --stats and by
    // taking no --seconds, --log or --json.
    const ParseResult result = ParseOptions(args, (size & 1) != 0 ? Program::Demo : Program::Sim);
    if (result.ok) {
        FUZZ_CHECK(result.error.empty(), "options and an error: %s", result.error.c_str());
        CheckOptions(result.options);
        return 0;
    }
    FUZZ_CHECK(!result.error.empty(), "neither options nor an error");
    // One line, printed as it is: no line break nor any other control
    // character.
    for (char c : result.error) {
        const unsigned char u = static_cast<unsigned char>(c);
        FUZZ_CHECK(u >= 0x20 && u != 0x7f, "the error holds control character %d: [%s]", u, result.error.c_str());
    }
    return 0;
}
