#pragma once

#include <cstdint>
#include <string>

#include "lockstep/Lockstep.h"
#include "table/CollTable.h"

// The event engine against a reference engine, resynchronised before every
// Step: the event engine's circles are copied into a fresh table of the
// reference engine, each table runs one Step, and the two are compared
// within rounding. The event engine rounds along another path, so bit
// identity is not asked; drift between them never builds up, since every
// Step starts from the same states.

// How far apart two engines may be after one Step.
inline constexpr double kContactTimeTolerance = 1e-9;  // seconds
inline constexpr double kPositionTolerance = 1e-6;     // pixels
inline constexpr double kVelocityTolerance = 1e-6;     // pixels per second

// The tolerances of one comparison: fixed amounts, which suit worlds of the
// scenes' size (positions of thousands of pixels, speeds of hundreds, steps
// of a frame), and, with `relative` above 0, amounts that grow with the
// Step's own magnitudes, for worlds of any size (see ResyncStep).
struct ResyncTolerance {
    double time = kContactTimeTolerance;
    double position = kPositionTolerance;
    double velocity = kVelocityTolerance;
    double relative = 0.0;
    // Steps whose course turns on a decision that rounding or the instant a
    // pair is solved from may flip are not compared (see ResyncStep).
    bool skipUndecided = false;
};

struct ResyncSummary {
    std::int64_t steps = 0;
    std::int64_t contacts = 0;
    // Steps not compared: a hook other than the response met a contact that
    // may have been consumed, or, with skipUndecided, the Step's course
    // turned on an undecided question (see ResyncStep).
    std::int64_t uncompared = 0;
    // The largest differences seen over all Steps, and the largest ratio of
    // a difference to its tolerance.
    double worstTime = 0.0;
    double worstPosition = 0.0;
    double worstVelocity = 0.0;
    double worstRatio = 0.0;
    std::string difference;  // the first difference beyond the tolerances, "" when none
};

// One Step of `table` (normally under the event engine) against a fresh
// table of `reference` holding copies of its circles. Empty slots must come
// after every filled one. Adds to `summary`; stops adding once a difference
// is found. With HookCalls::NotCaptured the hook runs unwrapped, on the path
// each engine keeps for the response.
void ResyncStep(CollTable& table, double dt, StepEngine reference, ResyncSummary& summary,
                const ResyncTolerance& tolerance = ResyncTolerance(), HookCalls hookCalls = HookCalls::Captured);

// "worst contact time 1.2e-15 s, position 3.4e-13 px, velocity 5.6e-12 px/s over N steps, M contacts".
std::string Describe(const ResyncSummary& summary);
