#include "Intercept/Intercept.h"

#include <cassert>
#include <cmath>
#include <limits>
#include <vector>

#include "polynomial/Polynomial.h"

#ifdef NDEBUG
#error "The engine's consistency checks are asserts and must stay enabled."
#endif

// Geometry is double; every value formed from the scalars below is extended
// precision, each double operand converted before the operation so that no
// intermediate sum is rounded to double.
using Ext = long double;

MotionState RelativeMotion(const MotionState& a, const MotionState& b) {
    return MotionState{a.pos - b.pos, a.vel - b.vel, a.acc - b.acc};
}

namespace {

// Uniform relative motion: earlier root of |dp + dv*t|^2 = R2.
double QuadraticContact(const Vec2& dp, const Vec2& dv, double vn, double R2, double D2) {
    if (vn <= 0) return -1.0;  // not approaching
    const double V2 = dv.x * dv.x + dv.y * dv.y;
    const Ext b = Ext(2) * Ext(Dot(dv, dp)) / Ext(V2);
    const Ext k = (Ext(D2) - Ext(R2)) / Ext(V2);
    const Ext disc = b * b - Ext(4) * k;
    if (disc < 0) return -1.0;
    const Ext t = (-b - sqrtl(disc)) * Ext(0.5);
    return t >= 0 ? static_cast<double>(t) : -1.0;
}

// Picks the next moment of entry into the contact distance from the sorted
// real roots. With four roots the circles are within the distance on
// [r0, r1] and [r2, r3].
double PickRoot(const std::vector<double>& roots, double R2, double D2) {
    switch (roots.size()) {
    case 1:
    case 3:
        return roots[0];
    case 2:
        return R2 < D2 ? roots[0] : -1.0;
    case 4:
        if (roots[0] >= 0) return roots[0];
        if (roots[1] >= 0 || roots[2] >= 0) return roots[2];
        return -1.0;
    default:
        return -1.0;
    }
}

}  // namespace

double ComputeIntercept(const Circle& first, const Circle& second) {
    const MotionState rel = RelativeMotion(second.motion, first.motion);
    const Vec2& dp = rel.pos;
    const Vec2& dv = rel.vel;
    const Vec2& da = rel.acc;
    const double r1 = first.radius;
    const double r2 = second.radius;

    const double R2 = (r1 + r2) * (r1 + r2);
    const double D2 = dp.x * dp.x + dp.y * dp.y;
    Vec2 n(-dp.x, -dp.y);
    n.Normalize();  // stays (0, 0) for coincident centres
    // Centres closer than about 1e-162 square to 0 and normalise to infinities
    // and NaN; they count as coincident.
    if (D2 == 0.0) n = Vec2();
    const double vn = n.x * dv.x + n.y * dv.y;  // > 0: approaching
    const double an = n.x * da.x + n.y * da.y;  // > 0: pulled together

    // Uniform relative motion is exact only without relative acceleration.
    // An acceleration merely perpendicular to the line of centres (an == 0)
    // still bends the path: a ball launched level with a wall's centre would
    // otherwise be predicted on a straight line and pass through the wall.
    const bool uniform = da.x == 0.0 && da.y == 0.0;
    if (an == 0.0 && uniform) return QuadraticContact(dp, dv, vn, R2, D2);

    if (an < 0 && vn <= 0) return -1.0;  // neither approaching nor pulled together

    // The square of a relative acceleration below about 1.5e-154 underflows
    // (to 0 below about 1e-162), leaving the quartic nothing sound to divide
    // by; over any time that matters such an acceleration moves the circles
    // by far less than rounding, so the motion counts as uniform. Values that
    // are not numbers still reach the assertion.
    const double accSq = da.x * da.x + da.y * da.y;
    if (accSq < std::numeric_limits<double>::min() && !std::isnan(D2)) {
        return QuadraticContact(dp, dv, vn, R2, D2);
    }

    // Quartic |dp + dv*t + da*t^2/2|^2 = (r1 + r2 + 1)^2, divided by its
    // leading coefficient; the extra pixel keeps accelerating circles apart.
    const Ext ACCSQ = Ext(accSq) * Ext(0.25);
    assert(ACCSQ > 0.0);
    const Ext contact = (Ext(r1) + Ext(1)) + Ext(r2);
    const Ext c1 = Ext(Dot(dv, da)) / ACCSQ;
    const Ext c2 = (Ext(Dot(dp, da)) + Ext(Dot(dv, dv))) / ACCSQ;
    const Ext c3 = Ext(2) * Ext(Dot(dp, dv)) / ACCSQ;
    // Already inside that pixel but not touching (rounding leaves a ball
    // sliding along a wall there): the roots of the clearance distance lie
    // about t = 0 and decide nothing, so aim at touching instead.
    const bool withinClearance = Ext(D2) < contact * contact && R2 < D2;
    const Ext target = withinClearance ? Ext(R2) : contact * contact;
    const Ext c4 = (Ext(D2) - target) / ACCSQ;

    const QuarticRoots roots(Ext(1), c1, c2, c3, c4);
    return PickRoot(RealRoots(roots), R2, D2);
}
