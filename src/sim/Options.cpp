/*
 * Turns the command-line words into one checked Options value, or into a one-line error.
 * ParseOptions walks the arguments once and stops at the first one it cannot accept; the number
 * helpers write their output only on success. Checks that depend on several options, the step
 * count and the ball count, wait until the walk is over, so options may come in any order. A
 * repeated option overrides the earlier one, but each occurrence must still be valid. Asking for
 * help does not end the walk, so a bad argument beside it is still an error.
 */
#include "sim/Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "Arena/Arena.h"

namespace {

// Empty text is refused here, so "--balls=" fails as a number instead of counting as 0.
bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// strtoull alone would accept signs, blanks and wrap negative numbers.
bool ParseUnsigned(const std::string& text, std::uint64_t& value) {
    if (!AllDigits(text)) return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    // Digits alone can still be too large: 18446744073709551616 is one past the 64-bit maximum and
    // sets ERANGE. That is why errno is cleared before the call.
    if (errno == ERANGE || *end != '\0') return false;
    value = v;
    return true;
}

// Accepts whatever strtod reads to the last character, so "1e3" passes and "10s" does not. "nan"
// and "inf" pass as well, which leaves it to the caller to check the range.
bool ParseDouble(const std::string& text, double& value) {
    if (text.empty() || text[0] == ' ' || text[0] == '\t') return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || errno == ERANGE) return false;
    value = v;
    return true;
}

// The message echoes the arguments; a control character in one (a line
// break, say) would break the one-line error, so each is shown escaped.
ParseResult Fail(const std::string& message) {
    static const char kHex[] = "0123456789abcdef";
    ParseResult result;
    for (char c : message) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test below
        // 0x20. As unsigned values they are copied unchanged, so UTF-8 text survives.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n') {
            result.error += "\\n";
        } else if (c == '\r') {
            result.error += "\\r";
        } else if (c == '\t') {
            result.error += "\\t";
        } else if (u < 0x20 || u == 0x7f) {
            // Two hex digits, high half first: byte 27 gives 1 and 11, shown as \x1b.
            result.error += std::string("\\x") + kHex[u >> 4] + kHex[u & 15];
        } else {
            result.error += c;
        }
    }
    // ok keeps its default of false, which is what marks the result as a failure.
    return result;
}

}  // namespace

const char* SceneName(Scene scene) {
    switch (scene) {
        case Scene::Demo: return "demo";
        case Scene::Gas: return "gas";
        case Scene::Clicks: return "clicks";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

ParseResult ParseOptions(const std::vector<std::string>& args) {
    Options options;
    bool ballsGiven = false;
    // Kept in 64 bits until the scene's limit has been checked; narrowed to int first, 4294967297
    // would typically turn into 1.
    std::uint64_t balls = 0;

    for (std::size_t k = 0; k < args.size(); ++k) {
        std::string name = args[k];
        std::string value;
        bool hasValue = false;
        const std::size_t eq = name.find('=');
        // Splits "--seed=5" at the first '=', so a value may itself contain one. Words with a
        // single dash are not split: "-h=1" stays whole and is reported as unknown.
        if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }

        const bool isFlag = name == "--log" || name == "--json" || name == "--help" || name == "-h";
        const bool takesValue = name == "--scene" || name == "--balls" || name == "--seconds" || name == "--seed";
        if (!isFlag && !takesValue) {
            if (name.rfind("-", 0) == 0) return Fail("unknown option '" + name + "'");
            return Fail("unexpected argument '" + name + "'");
        }
        if (isFlag) {
            if (hasValue) return Fail("option " + name + " takes no value");
            if (name == "--log") options.log = true;
            if (name == "--json") options.json = true;
            if (name == "--help" || name == "-h") options.help = true;
            continue;
        }
        if (!hasValue) {
            // "--scene --json" lacks a value rather than naming a scene "--json".
            if (k + 1 >= args.size() || args[k + 1].rfind("--", 0) == 0) {
                return Fail("option " + name + " needs a value");
            }
            // Moves past the value, so the loop does not read it as an option of its own.
            value = args[++k];
        }

        if (name == "--scene") {
            if (value == "demo") {
                options.scene = Scene::Demo;
            } else if (value == "gas") {
                options.scene = Scene::Gas;
            } else if (value == "clicks") {
                options.scene = Scene::Clicks;
            } else {
                return Fail("unknown scene '" + value + "' (demo, gas or clicks)");
            }
        } else if (name == "--balls") {
            if (!ParseUnsigned(value, balls)) return Fail("--balls needs a whole number, got '" + value + "'");
            ballsGiven = true;
        } else if (name == "--seconds") {
            double seconds = 0;
            if (!ParseDouble(value, seconds)) return Fail("--seconds needs a number, got '" + value + "'");
            // Written as a negated range so that NaN, which fails both comparisons, is rejected
            // too.
            if (!(seconds > 0 && seconds <= kMaxSeconds)) {
                return Fail("--seconds must be greater than 0 and at most 100000, got '" + value + "'");
            }
            options.seconds = seconds;
        } else if (name == "--seed") {
            if (!ParseUnsigned(value, options.seed)) {
                return Fail("--seed needs a whole number from 0 to 18446744073709551615, got '" + value + "'");
            }
        }
    }

    // The default 10 s gives 600 steps. 0.01 s is 0.6 of a step and rounds to 1, while 0.005 s is
    // 0.3, rounds to 0 and is refused.
    options.steps = std::llround(options.seconds / kFrameTime);
    if (options.steps < 1) return Fail("--seconds must be at least half a step (1/120 s)");

    // The limits and the default depend on the scene, which may be named after --balls, so the
    // count is judged only here.
    switch (options.scene) {
        case Scene::Demo:
            if (ballsGiven) return Fail("--balls does not apply to the demo scene (it has one ball)");
            options.balls = 0;
            break;
        case Scene::Gas:
            if (!ballsGiven) balls = kDefaultGasBalls;
            if (balls < 1 || balls > static_cast<std::uint64_t>(kMaxGasBalls)) {
                return Fail("--balls must be from 1 to 540 for the gas scene, got " + std::to_string(balls));
            }
            options.balls = static_cast<int>(balls);
            break;
        case Scene::Clicks:
            if (!ballsGiven) balls = kDefaultClickBalls;
            if (balls < 1 || balls > static_cast<std::uint64_t>(kMaxClickBalls)) {
                return Fail("--balls must be from 1 to 1996 for the clicks scene, got " + std::to_string(balls));
            }
            options.balls = static_cast<int>(balls);
            break;
    }

    ParseResult result;
    result.ok = true;
    result.options = options;
    return result;
}

// The limits and defaults appear here as plain text, and the limits again in the error messages,
// so a changed constant in Options.h must be carried into both by hand.
std::string Usage() {
    return "Usage: arena-sim [options]\n"
           "Runs the collision engine without a window, one Step(1/60 s) at a time, and prints a summary.\n"
           "\n"
           "  --scene demo|gas|clicks  what to simulate (default demo):\n"
           "        demo    the demo's start: four fixed walls and the first ball\n"
           "        gas     the four walls and N balls of radius 10 on a grid, random velocities\n"
           "        clicks  the demo's start, then N balls launched as mouse clicks from the\n"
           "                centre, one every 6 steps, radius 50 and 10 alternating\n"
           "  --balls N                gas: 1 to 540 (default 200); clicks: 1 to 1996 (default 20)\n"
           "  --seconds S              simulated seconds, rounded to whole steps (default 10, at most 100000)\n"
           "  --seed K                 seed of the gas velocities and the click targets (default 12345)\n"
           "  --log                    write the engine's contact lines to standard output\n"
           "  --json                   print the summary as one JSON object\n"
           "  --help                   print this help\n"
           "\n"
           "Exit status: 0 after a run or --help, 2 for bad arguments.\n";
}
