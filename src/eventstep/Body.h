#pragma once

#include <cmath>
#include <limits>

#include "geometry/Vec2.h"

// A circle's motion at its own instant, as the event engine's bounds read it:
// one line of memory per circle, at rest when inactive (as PairTime takes it).
struct alignas(64) Body {
    Vec2 pos, vel, acc;
    double since = 0.0;  // the instant it is at
    double radius = 0.0;
};

// The earliest instant two bodies may touch, by a cheap bound on their
// motion taken at `now`: infinity when they cannot, `now` when they are
// within reach. `self` is at `now` already. Any rounding errs early, and a
// NaN falls through to `now`, where the exact time decides.
inline double EarliestContact(const Body& self, const Body& other, double now) {
    constexpr double kNever = std::numeric_limits<double>::infinity();
    const double s = now - other.since;
    const Vec2 pos = other.pos + other.vel * s + other.acc * (0.5 * s * s);
    const Vec2 vel = other.vel + other.acc * s;
    const Vec2 dp = pos - self.pos;
    const Vec2 dv = vel - self.vel;
    const Vec2 da = other.acc - self.acc;
    const double distSq = Dot(dp, dp);
    if (da.x == 0 && da.y == 0) {
        const double b = Dot(dp, dv);
        const double vv = Dot(dv, dv);
        // Parting on straight lines, as a pair does after its contact: it
        // never meets again. The margin is far above the rounding of this
        // look, so the exact time would say the same.
        if (b > 0 && b * b > 1e-18 * distSq * vv) return kNever;
        // Uniform motion meets at the sum of the radii, without the extra
        // pixel of accelerating pairs: the bound aims just outside it, by far
        // more than the rounding of this look and of the root (which grows
        // with the distance), so that only the pairs that may come first are
        // timed exactly.
        const double sum = self.radius + other.radius;
        const double reachSq = sum * sum * (1 + 1e-8) + 1e-12 * distSq + 1e-12;
        if (!(distSq > reachSq)) return now;
        // Straight relative motion: the distance falls to the reach at the
        // smaller root of |dp + dv t|^2 = reachSq, if ever.
        const double c = distSq - reachSq;
        const double disc = b * b - vv * c;
        if (b >= 0 || !(disc >= 0)) return kNever;
        const double low = c / (std::sqrt(disc) - b);
        return now + (low * (1 - 1e-9) - 1e-12);
    }
    // Accelerating pairs meet a pixel farther out; half a pixel more to spare.
    const double reach = self.radius + other.radius + 1.5;
    if (!(distSq > reach * reach)) return now;
    const double speed = Length(dv);
    const double acc = Length(da);
    const double gap = std::sqrt(distSq) - reach;
    const double denominator = speed + std::sqrt(speed * speed + 2.0 * acc * gap);
    return denominator > 0 ? now + 2.0 * gap / denominator : kNever;
}
