#pragma once

#include "arena/Arena.h"
#include "scenes/Physics.h"

// The physics panel (key G), in the bottom-left corner of the window:
//   - the histogram of the gas's speeds (CountsAsGas) over 0 to three times
//     their root mean square, with the Rayleigh law of the same mean squared
//     speed drawn over it as expected counts, and the KS distance between them;
//   - the energy drift of the last minute of simulated time, each pixel
//     column spanning its least and greatest drift, on a scale symmetric
//     about 0 that fits the minute's largest drift.
// Drawn with Allegro on the current target, over whatever is there, in the
// figures line's font.

constexpr int kPanelBins = 20;
constexpr double kPanelTopInRms = 3.0;  // the histogram's range in root mean square speeds

// `now`: the simulated time, the right end of the drift plot.
void DrawPhysicsPanel(const Arena& arena, const DriftWindow& drift, double now);
