#pragma once

#include <cmath>
#include <limits>

#include "geometry/Circle.h"

// A time before which two circles, taken at the same instant, cannot come
// into contact: their gap can close no faster than the relative speed and
// acceleration allow. Contacts are taken at one pixel of clearance under
// acceleration, so the gap counts from there, with half a pixel to spare for
// rounding. Zero when they are that close already; an inactive circle is at
// rest, as PairTime takes it. Cheap enough to run before every exact time.
inline double ContactBound(const Circle& a, const Circle& b) {
    const Vec2 d = b.motion.pos - a.motion.pos;
    const double gap = Length(d) - (a.radius + b.radius) - 1.5;
    if (!(gap > 0)) return 0.0;  // NaN too: the exact time decides
    const Vec2 va = a.active ? a.motion.vel : Vec2();
    const Vec2 vb = b.active ? b.motion.vel : Vec2();
    const Vec2 aa = a.active ? a.motion.acc : Vec2();
    const Vec2 ab = b.active ? b.motion.acc : Vec2();
    const double speed = Length(vb - va);
    const double acc = Length(ab - aa);
    // The positive root of speed*t + acc*t^2/2 = gap, in the form that does
    // not cancel.
    const double denominator = speed + std::sqrt(speed * speed + 2.0 * acc * gap);
    if (!(denominator > 0)) return std::numeric_limits<double>::infinity();
    return 2.0 * gap / denominator;
}
