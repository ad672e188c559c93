#pragma once

#include "geometry/Circle.h"

// Closed-form motion under constant acceleration over t, in this order of
// operations: the position moves with the velocity from before the step.
inline void AdvanceCircle(Circle& c, double t) {
    MotionState& m = c.motion;
    const Vec2 a = m.acc * t;
    const Vec2 b = a * t;
    const Vec2 half = b * 0.5;
    const Vec2 d = m.vel * t + half;
    m.pos = m.pos + d;
    m.vel = m.vel + m.acc * t;
}
