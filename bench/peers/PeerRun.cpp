/*
 * Builds a run's summary by alternating peer steps with copies into the arena, where energy,
 * overlap and escapes are then measured, so each copy must come before its measurements.
 */
#include "PeerRun.h"

#include <chrono>
#include <cmath>

#include "scenes/Measure.h"

namespace {

double Drift(double energy, double reference) { return (energy - reference) / reference; }

// The larger in magnitude; NaN wins so that it cannot be overlooked.
double Worse(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::nan("");
    return std::fabs(b) > std::fabs(a) ? b : a;
}

}  // namespace

Summary RunPeer(PeerWorld& world, Arena& arena, std::int64_t steps) {
    using Clock = std::chrono::steady_clock;

    Summary s;
    // Taken before the first CopyTo overwrites the moving circles, since every drift below is
    // relative to it.
    s.energyStart = TotalEnergy(arena);
    double deepest = 0.0;
    Clock::duration inStep{};

    for (std::int64_t step = 0; step < steps; ++step) {
        const Clock::time_point start = Clock::now();
        world.Step(kFrameTime);
        inStep += Clock::now() - start;

        s.contacts += world.TakeNewContacts();
        world.CopyTo(arena);
        // The sign survives: drifts of -0.05 and then 0.02 leave -0.05.
        s.worstEnergyDrift = Worse(s.worstEnergyDrift, Drift(TotalEnergy(arena), s.energyStart));
        const double overlap = DeepestOverlap(arena);
        // NaN fails the > test, so it is let in explicitly; it then stays, as no later overlap
        // compares greater.
        if (overlap > deepest || std::isnan(overlap)) deepest = overlap;
        ++s.steps;
    }

    s.balls = static_cast<int>(arena.circleCount) - 4;
    s.simulatedSeconds = static_cast<double>(s.steps) * kFrameTime;
    s.wallSeconds = std::chrono::duration<double>(inStep).count();
    s.stepsPerSecond = s.wallSeconds > 0 ? static_cast<double>(s.steps) / s.wallSeconds : std::nan("");
    s.energyEnd = TotalEnergy(arena);
    s.energyDrift = Drift(s.energyEnd, s.energyStart);
    s.escapes = EscapeCount(arena);
    s.deepestOverlap = deepest;
    return s;
}
