#pragma once

#include "geometry/Vec2.h"

// Position, velocity and constant acceleration of a body's centre.
// After a time t: pos + vel*t + acc*t*t/2, velocity vel + acc*t.
struct MotionState {
    Vec2 pos;
    Vec2 vel;
    Vec2 acc;
};
