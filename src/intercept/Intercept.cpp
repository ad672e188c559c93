#include "intercept/Intercept.h"

#include <cmath>
#include <limits>
#include <vector>

#include "check/Assert.h"
#include "intercept/OnePixelRule.h"
#include "polynomial/Polynomial.h"

// Geometry is double; every value formed from the scalars below is extended
// precision, each double operand converted before the operation so that no
// intermediate sum is rounded to double.
using Ext = long double;

MotionState RelativeMotion(const MotionState& a, const MotionState& b) {
    return MotionState{a.pos - b.pos, a.vel - b.vel, a.acc - b.acc};
}

namespace InterceptTesting {
bool onePixelRuleOnly = false;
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

// The relative motion of a pair, for telling which way it moves at a time.
struct PairMotion {
    Vec2 dp, dv, da;

    // p.v at time t, p and v the relative position and velocity then:
    // negative while the centres draw closer.
    Ext Closing(Ext t) const {
        const Ext half = Ext(0.5) * t * t;
        const Ext px = Ext(dp.x) + Ext(dv.x) * t + Ext(da.x) * half;
        const Ext py = Ext(dp.y) + Ext(dv.y) * t + Ext(da.y) * half;
        const Ext vx = Ext(dv.x) + Ext(da.x) * t;
        const Ext vy = Ext(dv.y) + Ext(da.y) * t;
        return px * vx + py * vy;
    }

    // Drawing closer now, or at rest along the line of centres and pulled together.
    bool HeadingIn() const {
        const Ext closing = Closing(0);
        if (closing != 0) return closing < 0;
        return Ext(Dot(dv, dv)) + Ext(Dot(dp, da)) < 0;
    }
};

// |dp + dv*t + da*t^2/2|^2 = target divided by ACCSQ: only the constant term
// depends on the distance aimed at.
struct DistanceQuartic {
    Ext c1, c2, c3, ACCSQ;
    double D2;

    std::vector<double> RootsAt(Ext targetSq) const {
        const Ext c4 = (Ext(D2) - targetSq) / ACCSQ;
        return RealRoots(QuarticRoots(Ext(1), c1, c2, c3, c4));
    }
};

// The first moment from now on at which the pair reaches a distance while
// drawing closer, from the real roots for that distance; -1 when there is
// none. A pair at exactly that distance now has its root at 0 dropped by the
// solver, hence atDistanceNow.
double Arrival(const std::vector<double>& roots, bool atDistanceNow, const PairMotion& motion) {
    if (atDistanceNow && motion.HeadingIn()) return 0.0;
    for (double r : roots) {
        if (r >= 0 && motion.Closing(r) < 0) return r;
    }
    return -1.0;
}

// The earlier of two times, a negative one meaning none.
double Earlier(double a, double b) {
    if (!(a >= 0)) return b;
    if (!(b >= 0)) return a;
    return b < a ? b : a;
}

// A pair at or inside the clearance distance, overlapping by less than one
// pixel if at all. There the one-pixel pick can miss the next contact or place
// it after the circles touch: its roots about t = 0 are lost to rounding, its
// rule for two roots reads "touching" as "overlapping", and the moment the
// pair leaves the clearance can pass for a contact. The contact is instead
// the first moment at which the pair either comes back within the clearance
// or touches. Wherever the one-pixel pick is right it is that same root, so
// ordinary contacts are unchanged to the bit. `onePixel` is the one-pixel pick.
double ContactInsideClearance(const DistanceQuartic& quartic, const std::vector<double>& clearanceRoots,
                              Ext clearanceSq, double R2, const PairMotion& motion, double onePixel) {
    // What tests compare whole runs against (OnePixelRule.h), read only here,
    // where the two rules can part.
    if (InterceptTesting::onePixelRuleOnly) return onePixel;
    const double D2 = quartic.D2;
    const double reentry = Arrival(clearanceRoots, Ext(D2) == clearanceSq, motion);
    if (R2 <= D2) {
        const double touch = Arrival(quartic.RootsAt(Ext(R2)), D2 == R2, motion);
        return Earlier(reentry, touch);
    }
    // Overlapping (a contact taken at touching rounded inwards, or a resting
    // ball sank in while a stalled step ran out without contacts): a pair
    // that draws closer is in contact now, and the response corrects the
    // overlap.
    if (motion.HeadingIn()) return 0.0;
    const double next = Earlier(reentry, Arrival(quartic.RootsAt(Ext(R2)), false, motion));
    if (next >= 0) return next;
    // Pulled back before it comes apart: in contact when back at this depth.
    for (double r : quartic.RootsAt(Ext(D2))) {
        if (r > 0) return r;
    }
    return -1.0;
}

// Quartic |dp + dv*t + da*t^2/2|^2 = (r1 + r2 + 1)^2, divided by its leading
// coefficient; the extra pixel keeps accelerating circles apart. Kept out of
// line so that the uniform model's early return pays nothing for its frame.
[[gnu::noinline]] double QuarticContact(const Circle& first, const Circle& second, double R2, double D2,
                                        double accSq) {
    const MotionState rel = RelativeMotion(second.motion, first.motion);
    const double r1 = first.radius;
    const double r2 = second.radius;
    const Vec2& dp = rel.pos;
    const Vec2& dv = rel.vel;
    const Vec2& da = rel.acc;
    const Ext ACCSQ = Ext(accSq) * Ext(0.25);
    assert(ACCSQ > 0.0);
    const Ext contact = (Ext(r1) + Ext(1)) + Ext(r2);
    const Ext c1 = Ext(Dot(dv, da)) / ACCSQ;
    const Ext c2 = (Ext(Dot(dp, da)) + Ext(Dot(dv, dv))) / ACCSQ;
    const Ext c3 = Ext(2) * Ext(Dot(dp, dv)) / ACCSQ;
    const DistanceQuartic quartic{c1, c2, c3, ACCSQ, D2};
    const Ext clearanceSq = contact * contact;
    const std::vector<double> roots = quartic.RootsAt(clearanceSq);
    const double onePixel = PickRoot(roots, R2, D2);

    // Ordinary pairs are farther apart than the clearance distance, or
    // overlap by a pixel or more (two balls launched on top of each other,
    // which pass through each other).
    if (Ext(D2) > clearanceSq) return onePixel;
    const Ext sumR = Ext(r1) + Ext(r2);
    if (sumR > 1 && Ext(D2) <= (sumR - 1) * (sumR - 1)) return onePixel;
    return ContactInsideClearance(quartic, roots, clearanceSq, R2, PairMotion{dp, dv, da}, onePixel);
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
    // The square of a relative acceleration below about 1.5e-154 underflows
    // (to 0 below about 1e-162), leaving the quartic nothing sound to divide
    // by; over any time that matters such an acceleration moves the circles
    // by far less than rounding, so the motion counts as uniform. Values that
    // are not numbers still reach the assertion.
    const double accSq = da.x * da.x + da.y * da.y;
    const bool negligible = accSq < std::numeric_limits<double>::min() && !std::isnan(D2);
    if ((an == 0.0 && uniform) || negligible) return QuadraticContact(dp, dv, vn, R2, D2);

    if (an < 0 && vn <= 0) return -1.0;  // neither approaching nor pulled together
    return QuarticContact(first, second, R2, D2, accSq);
}
