#pragma once

#include <deque>
#include <vector>

#include "arena/Arena.h"

// The physics of a world at a glance: how the balls' speeds compare with the
// two-dimensional Maxwell-Boltzmann law, and how the energy drifts. Shared by
// the demo's panel (key G) and arena-sim's --series. Read only; no Allegro.

// The balls the figures count: the moving circles (walls left out) whose
// centre is on the screen, edges included. A ball off the screen flies on
// under its acceleration alone, out of the gas.
bool CountsAsGas(const Circle& circle);

// The speeds of those balls, in entry order.
std::vector<double> GasSpeeds(const Arena& arena);

// Mean of the squared speeds; 0 for no speeds.
double MeanSquare(const std::vector<double>& speeds);

// The two-dimensional Maxwell-Boltzmann law of speeds (a Rayleigh law) whose
// mean squared speed is meanSquare: F(v) = 1 - exp(-v^2 / meanSquare) and its
// density f(v) = 2 v / meanSquare * exp(-v^2 / meanSquare), for v >= 0 (both
// 0 below). With meanSquare 0 every ball is at rest: F is 1 from 0 on, and
// the density is not defined (NaN).
double RayleighCdf(double speed, double meanSquare);
double RayleighPdf(double speed, double meanSquare);

// Kolmogorov-Smirnov distance between the speeds and the Rayleigh law of the
// same mean squared speed: the largest gap, over all v, between the fraction
// of speeds at most v and RayleighCdf(v). 0 when all speeds are 0 (both laws
// then put everything at rest); NaN for no speeds.
double KsDistance(std::vector<double> speeds);

// Counts of speeds in `bins` equal bins over [0, top): bin k holds
// k * binWidth <= v < (k + 1) * binWidth. Speeds from top on (and NaN) are
// counted in `above`, not in a bin.
struct SpeedHistogram {
    double binWidth = 0.0;
    std::vector<int> counts;
    int above = 0;
};
SpeedHistogram Histogram(const std::vector<double>& speeds, int bins, double top);

// The figures of one moment, as --series writes them and the panel shows.
struct GasFigures {
    int balls = 0;            // the balls counted (CountsAsGas)
    double meanSpeed = 0.0;   // NaN for no balls
    double meanSquare = 0.0;  // of their speeds
    double ksDistance = 0.0;  // KsDistance of their speeds
};
GasFigures FiguresOfSpeeds(const std::vector<double>& speeds);
GasFigures ReadGasFigures(const Arena& arena);  // of GasSpeeds(arena)

// The energy drift (E - E_ref) / E_ref over the last `span` simulated seconds.
struct DriftSample {
    double time;   // simulated seconds
    double drift;
};
struct DriftWindow {
    double span = 60.0;
    std::deque<DriftSample> samples;  // oldest first, all within span of the newest
};

// Adds a sample, its time not before the last one, and drops the samples
// more than span older than it.
void NoteDrift(DriftWindow& window, double time, double drift);

// The samples of [now - span, now] in `columns` equal slices, oldest first:
// the least and the greatest drift in each (a slice without samples has
// none). The last slice includes `now`.
struct DriftColumn {
    bool any = false;
    double low = 0.0;
    double high = 0.0;
};
std::vector<DriftColumn> DriftColumns(const DriftWindow& window, double now, int columns);
