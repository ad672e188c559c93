/*
 * Runs one simulated world under two step engines and reports where their results first part.
 * CaptureStep is the base: it swaps the global stdout and, on request, the global responseHook
 * around a single table Step, then restores both. StepDifference compares two such captures
 * together with the circles' motions. RunLockstep alternates the engines Step by Step on two
 * arenas, while RunApart completes one engine's run before the other's and compares stored copies.
 * Because the capture works through process-wide state, Steps must be captured one at a time, from
 * one thread.
 */
#include "lockstep/Lockstep.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

#include "SameBits.h"
#include "arena/Arena.h"
#include "scenes/Scenes.h"

namespace {

// The hook receives only the two circles, so CapturingHook finds its target and its log through
// these globals. They describe the capture in progress and mean nothing outside CaptureStep.
ResponseHook wrappedHook = nullptr;
std::vector<std::pair<int, int>>* hookLog = nullptr;

// Slots are looked up before the call is passed on, so the log shows them as they were when the
// engine made the call. A first circle without an owner goes unlogged, but its call is still
// forwarded.
void CapturingHook(Circle& first, Circle& second) {
    if (hookLog != nullptr && first.owner != nullptr) {
        hookLog->emplace_back(first.owner->FindSlot(&first), first.owner->FindSlot(&second));
    }
    if (wrappedHook != nullptr) wrappedHook(first, second);
}

std::vector<MotionState> Motions(const std::vector<const Circle*>& circles) {
    std::vector<MotionState> motions;
    motions.reserve(circles.size());
    for (const Circle* circle : circles) motions.push_back(circle->motion);
    return motions;
}

}  // namespace

// The pointers lead into the arena itself: they show its current state, change with the next Step
// and must not outlive it.
std::vector<const Circle*> CirclesInUse(const Arena& arena) {
    std::vector<const Circle*> circles;
    for (std::uint32_t k = 0; k < arena.circleCount; ++k) circles.push_back(&arena.circles[k]);
    return circles;
}

// Options come by value, so setting the engine here leaves the caller's copy alone and one Options
// can build both arenas.
std::unique_ptr<Arena> SceneArena(Options options, StepEngine engine) {
    options.engine = engine;
    auto arena = std::make_unique<Arena>();
    BuildScene(*arena, options);
    return arena;
}

CapturedStep CaptureStep(CollTable& table, double dt, HookCalls hookCalls) {
    // A file with a large buffer of its own, so that printing within the
    // Step costs what it costs on a terminal's stream: a copy into the
    // buffer. It is read back once the Step is timed.
    static std::FILE* const capture = [] {
        std::FILE* file = std::tmpfile();
        if (file == nullptr || std::setvbuf(file, nullptr, _IOFBF, std::size_t{1} << 22) != 0) {
            std::perror("cannot capture the engine's output");
            std::exit(1);
        }
        return file;
    }();
    CapturedStep captured;
    // The file is reused without being truncated, so bytes of an earlier, longer Step may remain
    // past the new end. After 500 bytes and then 80, ftell gives 80 and only those are read back.
    std::rewind(capture);
    std::fflush(stdout);
    std::FILE* saved = stdout;
    stdout = capture;  // glibc's stdout is an assignable variable, and printf writes to it
    const bool wrap = hookCalls == HookCalls::Captured;
    // Saved even when nothing is wrapped, because the restore after the Step is unconditional.
    wrappedHook = responseHook;
    if (wrap) {
        responseHook = CapturingHook;
        hookLog = &captured.hookCalls;
    }

    const auto start = std::chrono::steady_clock::now();
    captured.result = table.Step(dt);
    captured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    hookLog = nullptr;
    responseHook = wrappedHook;
    stdout = saved;
    const long size = std::ftell(capture);
    // ftell returns -1 on failure, which is treated like a silent Step: empty output.
    captured.output.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    const auto wanted = static_cast<ssize_t>(captured.output.size());
    // pread goes to the descriptor and bypasses the stream's buffer, so the flush has to come
    // first. A short read ends the program, as a partial capture would look like a difference
    // between engines.
    if (std::fflush(capture) != 0 || pread(fileno(capture), captured.output.data(), captured.output.size(), 0) != wanted) {
        std::perror("cannot read back the engine's output");
        std::exit(1);
    }
    return captured;
}

std::string StepDifference(const std::vector<const Circle*>& first, const std::vector<const Circle*>& second,
                           const CapturedStep& a, const CapturedStep& b) {
    return StepDifference(Motions(first), Motions(second), a, b);
}

std::string StepDifference(const std::vector<MotionState>& first, const std::vector<MotionState>& second,
                           const CapturedStep& a, const CapturedStep& b) {
    if (a.output != b.output) return "output:\n" + a.output + "against\n" + b.output;
    if (a.result != b.result) return "result " + std::to_string(a.result) + " against " + std::to_string(b.result);
    if (a.hookCalls != b.hookCalls) return "the hook's calls";
    // Guards the loop below, which indexes both lists by the size of the first.
    if (first.size() != second.size()) return "the number of circles";
    for (std::size_t k = 0; k < first.size(); ++k) {
        const MotionState& p = first[k];
        const MotionState& q = second[k];
        if (SameBits(p.pos.x, q.pos.x) && SameBits(p.pos.y, q.pos.y) && SameBits(p.vel.x, q.vel.x) &&
            SameBits(p.vel.y, q.vel.y)) {
            continue;
        }
        char text[256];
        // %a prints the exact binary value, so two doubles that differ only in the last bit also
        // look different in the message.
        std::snprintf(text, sizeof text, "circle %zu: pos (%a, %a) vel (%a, %a) against pos (%a, %a) vel (%a, %a)", k,
                      p.pos.x, p.pos.y, p.vel.x, p.vel.y, q.pos.x, q.pos.y, q.vel.x, q.vel.y);
        return text;
    }
    return "";
}

LockstepSummary RunLockstep(const Options& options, HookCalls hookCalls) {
    const std::unique_ptr<Arena> fast = SceneArena(options, StepEngine::Fast);
    const std::unique_ptr<Arena> literal = SceneArena(options, StepEngine::Literal);
    const int clicks = options.scene == Scene::Clicks ? options.balls : 0;
    // Each arena has its own feeder built from the same count and seed, so neither engine's clicks
    // depend on the other's.
    ClickFeeder fastClicks(clicks, options.seed);
    ClickFeeder literalClicks(clicks, options.seed);

    LockstepSummary summary;
    for (std::int64_t step = 0; step < options.steps; ++step) {
        fastClicks.BeforeStep(*fast, step);
        literalClicks.BeforeStep(*literal, step);
        const CapturedStep f = CaptureStep(fast->table, kFrameTime, hookCalls);
        const CapturedStep l = CaptureStep(literal->table, kFrameTime, hookCalls);
        summary.fastSeconds += f.seconds;
        summary.literalSeconds += l.seconds;
        // Added before the comparison, unlike steps. If step 7 differs, steps ends at 7 while
        // contacts covers the eight Steps 0 to 7.
        summary.contacts += l.result;
        summary.difference = StepDifference(CirclesInUse(*fast), CirclesInUse(*literal), f, l);
        if (!summary.difference.empty()) {
            summary.difference = "step " + std::to_string(step) + ": " + summary.difference;
            break;
        }
        ++summary.steps;
    }
    return summary;
}

namespace {

// One engine's run of a scene: what every Step printed and returned, and
// every circle's motion after it.
struct SoloRun {
    // Entry k of steps and entry k of motions belong to the same Step.
    std::vector<CapturedStep> steps;
    std::vector<std::vector<MotionState>> motions;
    double seconds = 0.0;
};

SoloRun RunAlone(const Options& options, StepEngine engine) {
    const std::unique_ptr<Arena> arena = SceneArena(options, engine);
    ClickFeeder clicks(options.scene == Scene::Clicks ? options.balls : 0, options.seed);
    SoloRun run;
    for (std::int64_t step = 0; step < options.steps; ++step) {
        clicks.BeforeStep(*arena, step);
        // With the hook left unwrapped, hookCalls stays empty in both runs, so RunApart's
        // comparison rests on output, result and motions.
        run.steps.push_back(CaptureStep(arena->table, kFrameTime, HookCalls::NotCaptured));
        run.seconds += run.steps.back().seconds;
        // Copies are needed: the next Step overwrites the circles, and the arena is gone once this
        // function returns.
        run.motions.push_back(Motions(CirclesInUse(*arena)));
    }
    return run;
}

}  // namespace

// Both runs are held in memory in full, so the cost grows with steps times circles. The times
// cover all the Steps even when the comparison stops early.
LockstepSummary RunApart(const Options& options) {
    const SoloRun fast = RunAlone(options, StepEngine::Fast);
    const SoloRun literal = RunAlone(options, StepEngine::Literal);
    LockstepSummary summary;
    summary.fastSeconds = fast.seconds;
    summary.literalSeconds = literal.seconds;
    // Both runs hold options.steps entries, so an index valid for fast is valid for literal.
    for (std::size_t step = 0; step < fast.steps.size(); ++step) {
        summary.contacts += literal.steps[step].result;
        summary.difference = StepDifference(fast.motions[step], literal.motions[step], fast.steps[step],
                                            literal.steps[step]);
        if (!summary.difference.empty()) {
            summary.difference = "step " + std::to_string(step) + ": " + summary.difference;
            break;
        }
        ++summary.steps;
    }
    return summary;
}
