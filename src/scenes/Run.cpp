/*
 * Builds a scene, advances it by fixed steps and condenses the run into a Summary, which the two
 * formatters then print. Before each step the replayed inputs go in first, then the scene's own
 * click, and the energy of balls added either way joins the reference. After the step, energy,
 * drift and overlap are measured, and the observer is called before the progress callback.
 * Measuring and callbacks stay outside the timed part.
 */
#include "scenes/Run.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "scenes/Measure.h"
#include "scenes/Scenes.h"

namespace {

// The larger in magnitude; NaN wins so that it cannot be overlooked.
double Worse(double a, double b) {
    // Without this test a NaN in b would lose, since comparisons with NaN are false. Otherwise the
    // sign survives: 1e-9 and -3e-9 give -3e-9, and a tie keeps a.
    if (std::isnan(a) || std::isnan(b)) return std::nan("");
    return std::fabs(b) > std::fabs(a) ? b : a;
}

std::string Readable(double value, const char* format) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

Summary RunScene(const Options& options, Arena& arena, const ProgressFn& progress, const ObserveFn& observe,
                 const InputsFn& inputs) {
    using Clock = std::chrono::steady_clock;

    BuildScene(arena, options);
    ClickFeeder clicks(options.scene == Scene::Clicks ? options.balls : 0, options.seed);

    Summary s;
    s.scene = SceneName(options.scene);
    s.seed = options.seed;
    s.energyStart = TotalEnergy(arena);
    double reference = s.energyStart;
    double deepest = 0.0;
    Clock::duration inStep{};
    const std::uint64_t passesBefore = arena.table.passCount;
    if (observe) observe(arena, StepReport{0, 0, s.energyStart, reference});
    // New balls are those past the old circleCount, so inputs may append circles but must not
    // remove or reorder them. Adding their energy to the reference keeps a launch from showing up
    // as drift.
    const auto inputsBefore = [&](std::int64_t step) {
        const std::uint32_t had = arena.circleCount;
        inputs(arena, step);
        for (std::uint32_t k = had; k < arena.circleCount; ++k) reference += CircleEnergy(arena.circles[k]);
    };

    for (std::int64_t step = 0; step < options.steps; ++step) {
        if (inputs) inputsBefore(step);
        if (clicks.BeforeStep(arena, step) > 0) {
            // A launched ball is the last entry, and its energy must be read before Step can
            // change it.
            reference += CircleEnergy(arena.circles[arena.circleCount - 1]);
        }
        const Clock::time_point start = Clock::now();
        const int contacts = arena.table.Step(kFrameTime);
        inStep += Clock::now() - start;
        s.contacts += contacts;

        const double energy = TotalEnergy(arena);
        const double drift = EnergyDrift(energy, reference);
        s.worstEnergyDrift = Worse(s.worstEnergyDrift, drift);
        const double overlap = DeepestOverlap(arena);
        // Once deepest is NaN it stays NaN, because no later overlap compares greater than it.
        if (overlap > deepest || std::isnan(overlap)) deepest = overlap;
        ++s.steps;
        if (observe) observe(arena, StepReport{s.steps, contacts, energy, reference});
        if (progress) progress(s.steps, std::chrono::duration<double>(inStep).count());
    }
    // The loop ends at options.steps - 1, so a click recorded after the last step, say at step 3
    // of a 3-step run, is added here. It counts in balls and energyEnd though no step moves it.
    if (inputs) inputsBefore(options.steps);

    // The first four circles are the walls.
    s.balls = static_cast<int>(arena.circleCount) - 4;
    s.simulatedSeconds = static_cast<double>(s.steps) * kFrameTime;
    s.passes = arena.table.passCount - passesBefore;
    s.wallSeconds = std::chrono::duration<double>(inStep).count();
    // A run of zero steps has no time to divide by; the NaN becomes null in JSON.
    s.stepsPerSecond = s.wallSeconds > 0 ? static_cast<double>(s.steps) / s.wallSeconds : std::nan("");
    s.energyEnd = TotalEnergy(arena);
    s.energyDrift = EnergyDrift(s.energyEnd, reference);
    s.escapes = EscapeCount(arena);
    s.deepestOverlap = deepest;
    return s;
}

// Labels are padded to 21 characters so that the values line up. Measured values are rounded for
// reading; FormatJson keeps their full precision.
std::string FormatText(const Summary& s) {
    std::string out;
    out += "scene:               " + s.scene + "\n";
    out += "balls:               " + std::to_string(s.balls) + "\n";
    out += "seed:                " + std::to_string(s.seed) + "\n";
    out += "simulated seconds:   " + Readable(s.simulatedSeconds, "%.4f") + "\n";
    out += "steps:               " + std::to_string(s.steps) + "\n";
    out += "passes:              " + std::to_string(s.passes) + "\n";
    out += "contacts:            " + std::to_string(s.contacts) + "\n";
    out += "wall seconds:        " + Readable(s.wallSeconds, "%.6f") + "\n";
    out += "steps per second:    " + Readable(s.stepsPerSecond, "%.1f") + "\n";
    out += "energy start:        " + Readable(s.energyStart, "%.10g") + "\n";
    out += "energy end:          " + Readable(s.energyEnd, "%.10g") + "\n";
    out += "energy drift:        " + Readable(s.energyDrift, "%.3e") + "\n";
    out += "worst energy drift:  " + Readable(s.worstEnergyDrift, "%.3e") + "\n";
    out += "escapes:             " + std::to_string(s.escapes) + "\n";
    out += "deepest overlap:     " + Readable(s.deepestOverlap, "%.3e") + "\n";
    return out;
}

std::string FormatJson(const Summary& s) {
    // In this order; a number that is not finite is written as null.
    nlohmann::ordered_json json;
    json["scene"] = s.scene;
    json["balls"] = s.balls;
    json["seed"] = s.seed;
    json["simulated_seconds"] = s.simulatedSeconds;
    json["steps"] = s.steps;
    json["passes"] = s.passes;
    json["contacts"] = s.contacts;
    json["wall_seconds"] = s.wallSeconds;
    json["steps_per_second"] = s.stepsPerSecond;
    json["energy_start"] = s.energyStart;
    json["energy_end"] = s.energyEnd;
    json["energy_drift"] = s.energyDrift;
    json["worst_energy_drift"] = s.worstEnergyDrift;
    json["escapes"] = s.escapes;
    json["deepest_overlap"] = s.deepestOverlap;
    return json.dump() + "\n";
}
