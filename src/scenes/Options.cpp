/*
 * Turns the argument list of arena-sim or arena-demo into a checked Options, or into a one-line
 * error. ParseOptions has DefineOptions bind a CLI11 app to a RawOptions and an Options, and the
 * validators judge the text of a value before CLI11 converts it. CheckReplay, CheckSeconds and
 * CheckScene then judge what depends on other options, in that order, stopping at the first
 * problem. Validators and checks share one convention: an empty string accepts, and other text is
 * the message. Usage builds the same app just to print its help, so help and parsing cannot drift
 * apart.
 */
#include "scenes/Options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "scenes/OneLine.h"
#include "scenes/Scenes.h"

namespace {

// The options as CLI11 parsed them; what depends on the scene is checked
// afterwards, when the scene is known.
struct RawOptions {
    std::string scene = "demo";
    std::string engine = "fast";
    std::uint64_t balls = 0;
    std::uint64_t seed = 12345;
    double seconds = 10.0;
    double radius = kDefaultGasRadius;
};

// Signs, blanks, a decimal point and an "0x" prefix all fail here, and so does the empty text,
// which the loop alone would let through.
bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// CLI11 hands an option that needs a value the next argument whatever it is:
// "--scene --json" lacks a value rather than naming a scene "--json".
bool LooksLikeOption(const std::string& text) { return text.rfind("--", 0) == 0; }

std::string MissingValue(const std::string& text) { return "needs a value, got the option " + text; }

// CLI11 converts unsigned numbers leniently (a minus sign wraps around,
// overflow saturates, hexadecimal passes), so the text is checked first.
CLI::Validator WholeNumber(std::string what) {
    // The lambda keeps its own copy of `what`, because the app runs the validator after this
    // function has returned.
    return CLI::Validator(
        [what](std::string& text) -> std::string {
            if (LooksLikeOption(text)) return MissingValue(text);
            // strtoull sets errno on failure but does not clear it on success, so an old ERANGE
            // would refuse a good number. 18446744073709551615 passes; one more sets ERANGE and
            // falls through to the message.
            errno = 0;
            if (AllDigits(text)) {
                std::strtoull(text.c_str(), nullptr, 10);
                if (errno != ERANGE) return "";
            }
            return "needs a whole number" + what + ", got '" + text + "'";
        },
        "");
}

// Any number strtod reads whole, infinities and NaN included: ranges are
// checked after parsing, with their own message.
CLI::Validator Number() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (LooksLikeOption(text)) return MissingValue(text);
            errno = 0;
            char* end = nullptr;
            // strtod skips leading white space by itself, so a value that starts with a blank or a
            // tab has to be turned away before the call.
            if (!text.empty() && text[0] != ' ' && text[0] != '\t') {
                std::strtod(text.c_str(), &end);
                // The three tests ask that something was read, that nothing follows it, and that
                // it fits a double: "abc" fails the first, "10x" the second and "1e999" the third.
                if (end != text.c_str() && *end == '\0' && errno != ERANGE) return "";
            }
            return "needs a number, got '" + text + "'";
        },
        "");
}

// Any name but an option's or none: the file is opened before the run.
CLI::Validator FileName() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (LooksLikeOption(text)) return MissingValue(text);
            return text.empty() ? "needs a file name, got ''" : "";
        },
        "");
}

// Accepts exact matches alone, so "Gas" is refused where "gas" passes. `listed` is the wording of
// the choices for the message and must be kept in step with `words` by the caller.
CLI::Validator OneOf(std::vector<std::string> words, std::string what, std::string listed) {
    return CLI::Validator(
        [words, what, listed](std::string& text) -> std::string {
            if (LooksLikeOption(text)) return MissingValue(text);
            for (const std::string& word : words) {
                if (text == word) return "";
            }
            return "unknown " + what + " '" + text + "' (" + listed + ")";
        },
        "");
}

// Reads the names from the engine table, so that an engine added there is accepted, listed in the
// help and named in the error without a change here.
std::vector<std::string> EngineList() {
    std::vector<std::string> names;
    for (const StepEngineName& e : kStepEngineNames) names.push_back(e.name);
    return names;
}

// "fast or literal", "fast, literal or event".
std::string EngineWords() {
    const std::vector<std::string> names = EngineList();
    std::string words;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The last name gets " or " before it and the middle ones a comma: with three names, i = 1
        // adds ", " and i = 2 adds " or ".
        if (i > 0) words += i + 1 == names.size() ? " or " : ", ";
        words += names[i];
    }
    return words;
}

std::string Purpose(Program program) {
    if (program == Program::ArenaSim) {
        return "Runs the collision engine without a window, one Step(1/60 s) at a time, and prints a summary.";
    }
    return "The collision demo in a window. Keys: P pauses and resumes, N steps once while paused,\n"
           "S shows or hides the figures line, V, A and L hide or show the velocity arrows, the\n"
           "acceleration arrows and the numbers, I inspects the ball under the pointer, G shows\n"
           "the physics panel, R trails, Escape ends.";
}

std::string SceneHelp() {
    // The capacities are computed by the same GasCapacity that CheckScene applies, so the help
    // quotes the limits that are enforced at those radii.
    return "Scenes:\n"
           "  demo    the demo's start: four fixed walls and the first ball\n"
           "  gas     the four walls and N balls of radius R on a grid 2.2 R apart, random velocities;\n"
           "          at most as many as fit inside the walls (" +
           std::to_string(GasCapacity(kDefaultGasRadius)) + " of radius 10, " + std::to_string(GasCapacity(5.0)) +
           " of radius 5, " + std::to_string(GasCapacity(2.0)) + " of radius 2; the demo's window at most " +
           std::to_string(kMaxBalls) + ")\n"
           "  clicks  the demo's start, then N balls launched as mouse clicks from the centre,\n"
           "          one every 6 steps, radius 50 and 10 alternating\n";
}

// Builds the command line of one program, bound to `raw` and `options`.
void DefineOptions(CLI::App& app, Program program, RawOptions& raw, Options& options) {
    // CLI11 keeps references to the bound variables and writes to them during parse, so `raw` and
    // `options` must outlive the app's use.
    app.name(ProgramName(program));
    app.description(Purpose(program));
    // Options take these defaults when they are added, so this has to come before the first
    // add_option. With TakeLast, "--balls 5 --balls 7" means 7 instead of being an error.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.get_formatter()->column_width(26);

    app.add_option("--scene", raw.scene, "demo, gas or clicks (default demo)")
        ->type_name("SCENE")
        ->check(OneOf({"demo", "gas", "clicks"}, "scene", "demo, gas or clicks"));
    app.add_option("--balls", raw.balls, "gas: 1 to the grid's capacity (default 200); clicks: 1 to 1996 (default 20)")
        ->type_name("N")
        ->check(WholeNumber(""));
    app.add_option("--radius", raw.radius, "gas: radius of the balls, 1 to 100 (default 10)")
        ->type_name("R")
        ->check(Number());
    // An option that is not added is unknown to CLI11, which then refuses it: that is how
    // arena-demo rejects --seconds, and arena-sim --stats and --record.
    if (program == Program::ArenaSim) {
        app.add_option("--seconds", raw.seconds,
                       "simulated seconds, rounded to whole steps (default 10, at most 100000)")
            ->type_name("S")
            ->check(Number());
    }
    app.add_option("--seed", raw.seed, "seed of the gas velocities and the click targets (default 12345)")
        ->type_name("K")
        ->check(WholeNumber(" from 0 to 18446744073709551615"));
    app.add_option("--engine", raw.engine, EngineWords() + ": which Step algorithm runs (default fast)")
        ->type_name("ENGINE")
        ->check(OneOf(EngineList(), "engine", EngineWords()));
    if (program == Program::ArenaSim) {
        // Without disable_flag_override CLI11 would also take "--log=false"; with it, that is an
        // error and the flag can just be given or left out.
        app.add_flag("--log", options.log, "write the engine's contact lines to standard output")
            ->disable_flag_override();
        app.add_flag("--json", options.json, "print the summary as one JSON object")->disable_flag_override();
        app.add_option("--series", options.series,
                       "write the energy, drift, mean speed, KS distance and contacts as CSV, every simulated second")
            ->type_name("FILE")
            ->check(FileName());
    } else {
        app.add_flag("--stats", options.stats, "show the figures line from the start")->disable_flag_override();
        app.add_option("--record", options.record,
                       "write the run's clicks and keys to FILE with their steps, as they come")
            ->type_name("FILE")
            ->check(FileName());
    }
    app.add_option("--replay", options.replay,
                   program == Program::ArenaSim ? "run a record of arena-demo --record: its scene, steps and clicks"
                                                : "play a record of --record, then pause and hand over; it names the scene")
        ->type_name("FILE")
        ->check(FileName());
    app.footer(SceneHelp() + "\nExit status: 2 for bad arguments or a bad record" +
               (program == Program::ArenaSim ? ", or a --series FILE that cannot be opened; 0 after a run or --help."
                                             : "; 0 after --help."));
}

ParseResult Fail(const std::string& message) {
    ParseResult result;
    // `ok` stays false from the default. The message may quote an argument that contains line
    // breaks, and ParseResult promises a single line.
    result.error = OneLine(message);
    return result;
}

// A number in a message, as a stream writes it: six significant digits.
std::string NumberText(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// Checks that need the scene: what applies to it and its ball count.
std::string CheckScene(const CLI::App& app, const RawOptions& raw, Program program, Options& options) {
    // OneOf has already limited the text to three words, so what is neither gas nor clicks is
    // demo.
    options.scene = raw.scene == "gas" ? Scene::Gas : raw.scene == "clicks" ? Scene::Clicks : Scene::Demo;
    // The count tells a given value from a default, so that "--balls 0" is refused as out of range
    // instead of being taken for the scene's default.
    const bool ballsGiven = app.count("--balls") > 0;
    if (app.count("--radius") > 0 && options.scene != Scene::Gas) {
        return "--radius applies to the gas scene only";
    }
    switch (options.scene) {
        case Scene::Demo:
            if (ballsGiven) return "--balls does not apply to the demo scene (it has one ball)";
            options.balls = 0;
            break;
        case Scene::Gas: {
            // Written as a negated range because Number() lets NaN through: a comparison with NaN
            // is false, so the negation refuses it, where `radius < min || radius > max` would
            // accept it.
            if (!(raw.radius >= kMinGasRadius && raw.radius <= kMaxGasRadius)) {
                return "--radius must be from 1 to 100, got " + NumberText(raw.radius);
            }
            options.radius = raw.radius;
            const std::uint64_t balls = ballsGiven ? raw.balls : kDefaultGasBalls;
            // The demo's window keeps its array of 2,001 circles.
            const int grid = GasCapacity(options.radius);
            // In arena-sim the grid alone sets the limit; in arena-demo the four walls share the
            // 2,001 entries, which leaves at most 1997 balls.
            const int capacity = program == Program::ArenaDemo ? std::min(grid, kMaxBalls) : grid;
            // Compared at 64 bits, before the cast to int below: 4294967297 would otherwise wrap
            // to 1 and pass.
            if (balls < 1 || balls > static_cast<std::uint64_t>(capacity)) {
                return "--balls must be from 1 to " + std::to_string(capacity) + " for the gas scene at radius " +
                       NumberText(options.radius) + ", got " + std::to_string(balls);
            }
            // Reads options.engine, so the engine must be set before this check runs. 20000 balls
            // pass with every engine, 20001 with the event engine alone.
            if (balls > static_cast<std::uint64_t>(kMaxPairedBalls) && options.engine != StepEngine::Event) {
                return "--balls above " + std::to_string(kMaxPairedBalls) +
                       " needs --engine event: the fast and literal engines keep an entry per pair of balls";
            }
            options.balls = static_cast<int>(balls);
            break;
        }
        case Scene::Clicks: {
            const std::uint64_t balls = ballsGiven ? raw.balls : kDefaultClickBalls;
            // The literal limits in the message repeat kMaxClickBalls and have to be changed along
            // with it.
            if (balls < 1 || balls > static_cast<std::uint64_t>(kMaxClickBalls)) {
                return "--balls must be from 1 to 1996 for the clicks scene, got " + std::to_string(balls);
            }
            options.balls = static_cast<int>(balls);
            break;
        }
    }
    return "";
}

std::string CheckSeconds(const RawOptions& raw, Options& options) {
    // The negated form refuses NaN as well, and the upper bound refuses infinity, so llround below
    // gets a finite value of modest size.
    if (!(raw.seconds > 0 && raw.seconds <= kMaxSeconds)) {
        return "--seconds must be greater than 0 and at most 100000, got " + NumberText(raw.seconds);
    }
    options.seconds = raw.seconds;
    // Rounds to the nearest step: 10 s gives 600, 0.02 s is 1.2 steps and gives 1, and 0.008 s is
    // 0.48 steps, gives 0 and is refused on the next line.
    options.steps = std::llround(options.seconds / kFrameTime);
    if (options.steps < 1) return "--seconds must be at least half a step (1/120 s)";
    return "";
}

// A replay takes its scene from the record: options that would name
// another one are refused rather than silently overridden.
std::string CheckReplay(const CLI::App& app, const Options& options) {
    // FileName() refuses an empty name, so an empty string here means that --replay was not given.
    if (options.replay.empty()) return "";
    if (!options.record.empty()) return "--record and --replay cannot be given together";
    for (const char* option : {"--scene", "--balls", "--radius", "--seconds", "--seed", "--engine", "--stats"}) {
        // The list covers both programs, and count() throws for an option the app does not have,
        // such as --seconds in arena-demo, so its presence is tested first.
        if (app.get_option_no_throw(option) != nullptr && app.count(option) > 0) {
            return std::string(option) + " cannot be given with --replay: the record holds the scene it started with";
        }
    }
    return "";
}

}  // namespace

// These words are the ones --scene accepts. RecordHeader writes them and ParseHeader hands them
// back to ParseOptions, so a changed name would make records unreadable.
const char* SceneName(Scene scene) {
    switch (scene) {
        case Scene::Demo: return "demo";
        case Scene::Gas: return "gas";
        case Scene::Clicks: return "clicks";
    }
    return "?";
}

const char* ProgramName(Program program) { return program == Program::ArenaSim ? "arena-sim" : "arena-demo"; }

ParseResult ParseOptions(const std::vector<std::string>& args, Program program) {
    Options options;
    RawOptions raw;
    CLI::App app;
    DefineOptions(app, program, raw, options);

    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    // CallForHelp derives from ParseError, so its handler must come first; the other way round,
    // --help would be reported as a failure.
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // Help counts as success and skips the checks that follow, so a caller has to look at
        // `help` before using the scene fields.
        options.help = true;
        ParseResult result;
        result.ok = true;
        result.options = options;
        return result;
    } catch (const CLI::ParseError& error) {
        return Fail(error.what());
    }

    options.seed = raw.seed;
    // OneOf has checked the name already. The engine goes into `options` here because CheckScene
    // needs it for the limit on paired balls.
    EngineNamed(raw.engine.c_str(), options.engine);
    // Once CheckReplay accepts a --replay, none of the scene options was given, so the checks
    // after it see the defaults and pass with the demo scene.
    std::string problem = CheckReplay(app, options);
    if (problem.empty() && program == Program::ArenaSim) problem = CheckSeconds(raw, options);
    if (problem.empty()) problem = CheckScene(app, raw, program, options);
    if (!problem.empty()) return Fail(problem);

    ParseResult result;
    result.ok = true;
    result.options = options;
    return result;
}

std::string Usage(Program program) {
    Options options;
    RawOptions raw;
    CLI::App app;
    DefineOptions(app, program, raw, options);
    return app.help();
}
