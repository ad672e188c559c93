// arena-sim: the demo's engine and arena without a window, for experiments,
// contact logs and speed figures.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "arena/Arena.h"
#include "scenes/EngineOutput.h"
#include "scenes/Options.h"
#include "scenes/Record.h"
#include "scenes/Replay.h"
#include "scenes/Run.h"
#include "scenes/Series.h"

namespace {

// Rewrites one status line on a terminal, at most twice a second.
class Progress {
public:
    explicit Progress(std::int64_t totalSteps) : total_(totalSteps), last_(std::chrono::steady_clock::now()) {}

    void operator()(std::int64_t done, double stepSeconds) {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(500)) return;
        last_ = now;
        shown_ = true;
        const double rate = stepSeconds > 0 ? static_cast<double>(done) / stepSeconds : 0.0;
        std::fprintf(stderr, "\rarena-sim: %.1f of %.1f simulated seconds, %.0f steps per second   ",
                     static_cast<double>(done) * kFrameTime, static_cast<double>(total_) * kFrameTime, rate);
        std::fflush(stderr);
    }

    ~Progress() {
        if (shown_) std::fprintf(stderr, "\r%78s\r", "");
    }

private:
    std::int64_t total_;
    std::chrono::steady_clock::time_point last_;
    bool shown_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ParseResult parsed = ParseOptions(args);
    if (!parsed.ok) {
        std::fprintf(stderr, "arena-sim: %s\n\n%s", parsed.error.c_str(), Usage().c_str());
        return 2;
    }
    const Options& options = parsed.options;
    if (options.help) {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    // Read and checked to its last line before the first step: a bad record runs nothing.
    RecordRead replay;
    if (!options.replay.empty()) {
        replay = ReadRecord(options.replay);
        if (!replay.ok) {
            std::fprintf(stderr, "arena-sim: %s\n", replay.error.c_str());
            return 2;
        }
    }
    const std::int64_t steps = replay.ok ? replay.record.steps : options.steps;

    // Like a bad argument: nothing is run when the series has nowhere to go.
    SeriesWriter series;
    ObserveFn observe;
    if (!options.series.empty()) {
        std::string error;
        if (!series.Open(options.series, steps, error)) {
            std::fprintf(stderr, "arena-sim: %s\n\n%s", error.c_str(), Usage().c_str());
            return 2;
        }
        observe = [&series](const Arena& arena, const StepReport& report) { series.Observe(arena, report); };
    }

    // Progress would tangle with a contact log shown on the same terminal.
    const bool showProgress = !options.json && isatty(STDERR_FILENO) && !(options.log && isatty(STDOUT_FILENO));
    std::unique_ptr<Progress> progress;
    ProgressFn report;
    if (showProgress) {
        progress = std::make_unique<Progress>(steps);
        report = [&progress](std::int64_t done, double seconds) { (*progress)(done, seconds); };
    }

    auto arena = std::make_unique<Arena>();
    Summary summary;
    {
        EngineOutput engineOutput(options.log);
        summary = replay.ok ? ReplayRecord(replay.record, *arena, report, observe)
                            : RunScene(options, *arena, report, observe);
    }
    progress.reset();

    const std::string text = options.json ? FormatJson(summary) : FormatText(summary);
    std::fputs(text.c_str(), stdout);
    const bool printed = std::fflush(stdout) == 0;
    std::string error;
    if (!series.Close(error)) {
        std::fprintf(stderr, "arena-sim: %s\n", error.c_str());
        return 1;
    }
    return printed ? 0 : 1;
}
