/*
 * Runs the same scene on the Fast and the Literal engine side by side and stops at the first step
 * where they differ. Each step is captured with its printed output, result and, on request, its
 * hook calls, then compared along with the bits of every circle's position and velocity. The
 * capture swaps the global stdout and response hook, so steps must be recorded one at a time.
 */
#include "sim/Lockstep.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Arena/Arena.h"
#include "sim/Scenes.h"

namespace {

ResponseHook wrappedHook = nullptr;
std::vector<std::pair<int, int>>* hookLog = nullptr;

// Logs slots rather than addresses, because the two arenas hold their circles at different
// addresses. The call then goes on to the wrapped hook, so recording does not change the response.
void RecordingHook(Circle& first, Circle& second) {
    if (hookLog != nullptr && first.owner != nullptr) {
        hookLog->emplace_back(first.owner->FindSlot(&first), first.owner->FindSlot(&second));
    }
    if (wrappedHook != nullptr) wrappedHook(first, second);
}

// Stricter than ==: 0.0 and -0.0 differ here, while two NaNs with the same bits match.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// The pointers lead into the arena, so the list must not outlive it; it is collected anew each
// step because clicks add circles.
std::vector<const Circle*> CirclesInUse(const Arena& arena) {
    std::vector<const Circle*> circles;
    for (std::uint32_t k = 0; k < arena.circleCount; ++k) circles.push_back(&arena.circles[k]);
    return circles;
}

std::unique_ptr<Arena> SceneArena(Options options, StepEngine engine) {
    options.engine = engine;
    auto arena = std::make_unique<Arena>();
    BuildScene(*arena, options);
    return arena;
}

RecordedStep RecordStep(CollTable& table, double dt, HookCalls hookCalls) {
    RecordedStep record;
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* capture = open_memstream(&text, &size);
    if (capture == nullptr) {
        std::perror("cannot capture the engine's output");
        std::exit(1);
    }
    std::fflush(stdout);
    std::FILE* saved = stdout;
    stdout = capture;  // glibc's stdout is an assignable variable, and printf writes to it
    const bool recorded = hookCalls == HookCalls::Recorded;
    // Saved even when nothing is recorded, since the restore below always assigns it back.
    wrappedHook = responseHook;
    if (recorded) {
        responseHook = RecordingHook;
        hookLog = &record.hookCalls;
    }

    const auto start = std::chrono::steady_clock::now();
    record.result = table.Step(dt);
    record.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    hookLog = nullptr;
    responseHook = wrappedHook;
    // Restored before the capture is closed, so stdout never names a closed stream.
    stdout = saved;
    // Only after the close are text and size sure to be up to date; the buffer is then ours to
    // free.
    std::fclose(capture);
    record.output.assign(text, size);
    std::free(text);
    return record;
}

std::string StepDifference(const std::vector<const Circle*>& first, const std::vector<const Circle*>& second,
                           const RecordedStep& a, const RecordedStep& b) {
    if (a.output != b.output) return "output:\n" + a.output + "against\n" + b.output;
    if (a.result != b.result) return "result " + std::to_string(a.result) + " against " + std::to_string(b.result);
    if (a.hookCalls != b.hookCalls) return "the hook's calls";
    // Checked before the loop, which indexes both lists by the first one's size.
    if (first.size() != second.size()) return "the number of circles";
    for (std::size_t k = 0; k < first.size(); ++k) {
        const MotionState& p = first[k]->motion;
        const MotionState& q = second[k]->motion;
        if (SameBits(p.pos.x, q.pos.x) && SameBits(p.pos.y, q.pos.y) && SameBits(p.vel.x, q.vel.x) &&
            SameBits(p.vel.y, q.vel.y)) {
            continue;
        }
        char text[256];
        // %a prints hexadecimal floating point, so even a difference in the last bit is visible.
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
    // Equal seeds make both feeders launch the same balls at the same steps, each into its own
    // arena.
    ClickFeeder fastClicks(clicks, options.seed);
    ClickFeeder literalClicks(clicks, options.seed);

    LockstepSummary summary;
    for (std::int64_t step = 0; step < options.steps; ++step) {
        fastClicks.BeforeStep(*fast, step);
        literalClicks.BeforeStep(*literal, step);
        const RecordedStep f = RecordStep(fast->table, kFrameTime, hookCalls);
        const RecordedStep l = RecordStep(literal->table, kFrameTime, hookCalls);
        summary.fastSeconds += f.seconds;
        summary.literalSeconds += l.seconds;
        summary.contacts += l.result;
        summary.difference = StepDifference(CirclesInUse(*fast), CirclesInUse(*literal), f, l);
        if (!summary.difference.empty()) {
            // The step is 0-based and summary.steps counts only matching steps, so a difference in
            // step 7 leaves steps at 7, while contacts and seconds already include the differing
            // step.
            summary.difference = "step " + std::to_string(step) + ": " + summary.difference;
            break;
        }
        ++summary.steps;
    }
    return summary;
}
