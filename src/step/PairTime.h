#pragma once

#include "geometry/Circle.h"

// The time until two circles touch as Step moves them: an inactive circle
// stays where it is, so it is timed as if at rest.
double PairTime(const Circle& first, const Circle& second);
