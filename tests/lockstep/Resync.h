#pragma once

#include <cstdint>
#include <string>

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

struct ResyncSummary {
    std::int64_t steps = 0;
    std::int64_t contacts = 0;
    // The largest differences seen over all Steps.
    double worstTime = 0.0;
    double worstPosition = 0.0;
    double worstVelocity = 0.0;
    std::string difference;  // the first difference beyond the tolerances, "" when none
};

// One Step of `table` (normally under the event engine) against a fresh
// table of `reference` holding copies of its circles. The slots must all be
// filled. Adds to `summary`; stops adding once a difference is found.
void ResyncStep(CollTable& table, double dt, StepEngine reference, ResyncSummary& summary);

// "worst contact time 1.2e-15 s, position 3.4e-13 px, velocity 5.6e-12 px/s over N steps, M contacts".
std::string Describe(const ResyncSummary& summary);
