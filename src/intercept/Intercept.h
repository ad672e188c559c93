#pragma once

#include "geometry/Circle.h"

// Componentwise a - b of position, velocity and acceleration.
MotionState RelativeMotion(const MotionState& a, const MotionState& b);

// Time from now until the two circles next touch; negative when no contact
// lies ahead (-1.0 when none was found). Symmetric in its arguments.
double ComputeIntercept(const Circle& first, const Circle& second);
