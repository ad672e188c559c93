// The command line of arena-sim: ParseOptions on random argument vectors.
//
// Input: the arguments, separated by zero bytes.
//
// Checks: ParseOptions returns, with either options that are valid for
// the run or one error line (not empty, no control character).

#include <cstdint>
#include <string>
#include <vector>

#include "CheckOptions.h"
#include "scenes/Options.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> args = SplitArguments(data, size);
    // Both programs' command lines: the demo's differs by --stats and by
    // taking no --seconds, --log or --json.
    const ParseResult result = ParseOptions(args, (size & 1) != 0 ? Program::ArenaDemo : Program::ArenaSim);
    if (result.ok) {
        FUZZ_CHECK(result.error.empty(), "options and an error: %s", result.error.c_str());
        CheckOptions(result.options);
        return 0;
    }
    CheckErrorLine(result.error);
    return 0;
}
