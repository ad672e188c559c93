#pragma once

#include "arena/Arena.h"

// Figures of a world state, read only.

// mass * (|v|^2 / 2 - acc . pos): kinetic energy plus the potential of the
// circle's own constant acceleration, conserved along a free flight.
double CircleEnergy(const Circle& circle);

// Sum over the circles in use that are not fixed.
double TotalEnergy(const Arena& arena);

// (energy - reference) / reference: the drift every figure of the run reports.
double EnergyDrift(double energy, double reference);

// Largest r1 + r2 - distance over the pairs of circles in use, walls
// included; pairs of two fixed circles are left out (the walls overlap each
// other at the corners by construction). Negative when nothing overlaps:
// then it is minus the narrowest gap.
double DeepestOverlap(const Arena& arena);
