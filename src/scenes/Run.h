#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "arena/Arena.h"
#include "scenes/Options.h"

struct Summary {
    std::string scene;
    int balls = 0;  // balls in the world at the end (entries from 4 on)
    std::uint64_t seed = 0;
    std::int64_t steps = 0;
    double simulatedSeconds = 0.0;
    std::uint64_t passes = 0;
    std::int64_t contacts = 0;  // pairs gathered by Step, summed over all steps
    double wallSeconds = 0.0;   // inside Step only
    double stepsPerSecond = 0.0;
    double energyStart = 0.0;
    double energyEnd = 0.0;
    // (E - E_ref) / E_ref, where E_ref is the starting energy plus the energy
    // each clicked ball brought in when it was launched.
    double energyDrift = 0.0;
    double worstEnergyDrift = 0.0;  // the drift of largest magnitude after any step, with its sign
    int escapes = 0;
    double deepestOverlap = 0.0;  // 0 when no two circles ever overlapped after a step
};

// Called after each step with the steps done so far and the wall time spent in Step.
using ProgressFn = std::function<void(std::int64_t stepsDone, double wallSeconds)>;

// Where a run stands, for a caller that follows it step by step.
struct StepReport {
    std::int64_t steps = 0;        // steps done so far
    int contacts = 0;              // pairs gathered by the last step (0 before the first)
    double energy = 0.0;           // TotalEnergy now
    double energyReference = 0.0;  // E_ref now: the starting energy plus what clicked balls brought
};

// Called once the scene is built (steps 0), then after each step.
using ObserveFn = std::function<void(const Arena& arena, const StepReport& report)>;

// Called before step number `step` (0-based), before the scene's own click,
// and once more after the last step with step = options.steps: a replay's
// inputs. A ball it adds brings its energy into the reference.
using InputsFn = std::function<void(Arena& arena, std::int64_t step)>;

// Builds the scene in `arena` and steps it options.steps times.
Summary RunScene(const Options& options, Arena& arena, const ProgressFn& progress = nullptr,
                 const ObserveFn& observe = nullptr, const InputsFn& inputs = nullptr);

// Multi-line "name: value" text, and one JSON object on one line; both end in
// a line break. Numbers that are not finite become null in JSON.
std::string FormatText(const Summary& summary);
std::string FormatJson(const Summary& summary);
