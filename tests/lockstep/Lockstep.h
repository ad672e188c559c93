#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "arena/Arena.h"
#include "scenes/Options.h"
#include "table/CollTable.h"

// The fast engine against the literal one, side by side: the same world
// stepped by both, compared after every Step on everything a caller can
// observe.

// What one engine did in one Step.
struct CapturedStep {
    int result = 0;
    std::string output;                          // every byte the engine printed
    std::vector<std::pair<int, int>> hookCalls;  // slots of the circles handed to the hook
    double seconds = 0.0;                        // wall time inside Step
};

// Whether a Step's hook calls are captured. Capturing wraps the hook, and
// Step treats a wrapped ResolveCollision as any hook (it writes every circle
// back before each call): left uncaptured, the response runs on the path
// Step keeps for it.
enum class HookCalls { Captured, NotCaptured };

// The arena's circles in use, in entry order, for StepDifference.
std::vector<const Circle*> CirclesInUse(const Arena& arena);

// A scene built in an arena of its own, stepped by the given engine.
std::unique_ptr<Arena> SceneArena(Options options, StepEngine engine);

// Steps the table once, capturing standard output and, when asked,
// wrapping the current responseHook so that its calls are captured; the
// hook itself still runs.
CapturedStep CaptureStep(CollTable& table, double dt, HookCalls hookCalls = HookCalls::Captured);

// The first difference between two engines' Steps, or "" when there is
// none: output, result, hook calls, and every circle's position and velocity
// to the bit (NaN payloads and the sign of zero included).
std::string StepDifference(const std::vector<const Circle*>& first, const std::vector<const Circle*>& second,
                           const CapturedStep& a, const CapturedStep& b);
// The same on motions kept from earlier (only pos and vel are compared).
std::string StepDifference(const std::vector<MotionState>& first, const std::vector<MotionState>& second,
                           const CapturedStep& a, const CapturedStep& b);

struct LockstepSummary {
    std::int64_t steps = 0;        // steps compared, all identical unless `difference` says otherwise
    std::int64_t contacts = 0;
    std::string difference;        // "" when both engines agreed throughout
    double fastSeconds = 0.0;      // inside Step
    double literalSeconds = 0.0;
};

// Builds the scene twice and runs it with both engines in lockstep, stopping
// at the first difference.
LockstepSummary RunLockstep(const Options& options, HookCalls hookCalls = HookCalls::Captured);

// The same comparison, with each engine running the whole scene on its own
// first, every Step captured, and the captures compared afterwards. The times
// are those of each engine undisturbed: in lockstep, each engine finds its
// caches filled with the other's data at every Step.
LockstepSummary RunApart(const Options& options);
