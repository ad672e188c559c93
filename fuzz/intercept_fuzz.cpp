// Time of contact: ComputeIntercept on two decoded circles, every value
// finite.
//
// Input: the first circle, then the second, each as position, velocity and
// acceleration (x, y) and radius, every value one of Bytes::Finite()'s forms.
//
// Checks, beyond the sanitizers':
// - a non-negative result is a contact: the circles are then at the
//   contact distance of one of the two models (touching, r1 + r2, or one
//   pixel of clearance, r1 + r2 + 1; only touching without relative
//   acceleration), within the tolerance derived at ContactTolerance;
// - finite model quantities give a result that is a number;
// - swapping the circles changes nothing, unless the two orders round the
//   clearance distance (r1 + 1) + r2 differently; then both results must
//   be contacts and differ only as that rounding allows.
//
// Limits of the algorithm itself, recognised here and not held to the
// contact tolerance (they are not mended; see the comments at each):
// - quartics beyond the solver's moderate scale, or whose resolvent is
//   (WideResolvent): there a false real root can give a contact that is
//   none, for instance for a point passing a circle at exactly the
//   clearance distance;
// - values whose products leave the normal range of doubles (InRange).

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "Bytes.h"
#include "Check.h"
#include "SolverTolerance.h"
#include "intercept/Intercept.h"

namespace {

using LD = long double;
using Quad = __float128;

constexpr Quad kDoubleEps = 0x1p-53;    // unit roundoff of a double
constexpr Quad kExtendedEps = 0x1p-64;  // and of the 80-bit format

Quad Abs(Quad x) { return x < 0 ? -x : x; }

Circle DecodeCircle(Bytes& in) {
    const double x = in.Finite();
    const double y = in.Finite();
    Circle c(x, y, 1.0);
    c.motion.vel = Vec2(in.Finite(), in.Finite());
    c.motion.acc = Vec2(in.Finite(), in.Finite());
    c.radius = std::fabs(in.Finite());
    return c;
}

// The relative motion of the second circle seen from the first, exactly.
// The distances a contact can be taken at.
enum Target { kTouching = 0, kClearance = 1, kStart = 2 };

struct Relative {
    Quad px, py, vx, vy, ax, ay;
    Quad Lp, Lv, La;  // lengths (for error bounds only)
    const Circle& first;
    const Circle& second;

    Relative(const Circle& first_, const Circle& second_) : first(first_), second(second_) {
        px = Quad(second.motion.pos.x) - Quad(first.motion.pos.x);
        py = Quad(second.motion.pos.y) - Quad(first.motion.pos.y);
        vx = Quad(second.motion.vel.x) - Quad(first.motion.vel.x);
        vy = Quad(second.motion.vel.y) - Quad(first.motion.vel.y);
        ax = Quad(second.motion.acc.x) - Quad(first.motion.acc.x);
        ay = Quad(second.motion.acc.y) - Quad(first.motion.acc.y);
        Lp = Abs(px) + Abs(py);
        Lv = Abs(vx) + Abs(vy);
        La = Abs(ax) + Abs(ay);
    }

    // The quartic the engine hands the solver, formed as it forms it, so that
    // the solver's branch decisions can be followed: divided by ACCSQ, for
    // touching, for the clearance distance, or for the starting distance.
    void EngineQuartic(Target target, LD c[5]) const {
        const MotionState rel = RelativeMotion(second.motion, first.motion);
        const Vec2& dp = rel.pos;
        const Vec2& dv = rel.vel;
        const Vec2& da = rel.acc;
        const double sum = first.radius + second.radius;
        const LD contact = (LD(first.radius) + 1) + LD(second.radius);
        const LD ACCSQ = LD(da.x * da.x + da.y * da.y) * 0.25L;
        const double D2 = dp.x * dp.x + dp.y * dp.y;
        const LD aimed = target == kTouching ? LD(sum * sum) : target == kClearance ? contact * contact : LD(D2);
        c[0] = 1;
        c[1] = LD(Dot(dv, da)) / ACCSQ;
        c[2] = (LD(Dot(dp, da)) + LD(Dot(dv, dv))) / ACCSQ;
        c[3] = 2 * LD(Dot(dp, dv)) / ACCSQ;
        c[4] = (LD(D2) - aimed) / ACCSQ;
    }

    // f(t) = |p + v t + a t^2/2|^2 - C^2 and its first two derivatives.
    void At(Quad t, Quad C, Quad& f, Quad& df, Quad& ddf) const {
        const Quad x = px + vx * t + ax * t * t / 2;
        const Quad y = py + vy * t + ay * t * t / 2;
        const Quad dx = vx + ax * t;
        const Quad dy = vy + ay * t;
        f = x * x + y * y - C * C;
        df = 2 * (x * dx + y * dy);
        ddf = 2 * (dx * dx + dy * dy + x * ax + y * ay);
    }
};

// How far from zero f(t) may be at a time t returned for contact distance C:
// - the engine rounds the relative position, velocity and acceleration to
//   doubles (1 unit each, so 2 in a product of two), forms dot products and
//   squared lengths in double (2 units of the sum of the terms' magnitudes)
//   and divides every coefficient by ACCSQ, itself a squared length (2
//   more, as a relative error of all coefficients alike): 8 units of double
//   rounding bound every coefficient, so f(t) is off by at most 8 eps times
//   the sum of the magnitudes of its terms at t;
// - the quartic solver's own error: SolverTolerance times S at the roots'
//   bound and NeglectedLinearTerm, in units of the quartic divided by
//   ACCSQ; a constant term that
//   the solver drops as a root at zero adds its own size. The quadratic
//   formula of the uniform model cancels -b against sqrt(disc): an
//   absolute error in t of a few extended units of |b| + |t|;
// - t is rounded to a double: half a unit of t times |f'(t)|.
// Returns a negative value when the solver's accuracy is not bounded there
// (coefficients beyond the moderate scale, or a wide resolvent: see there).
Quad ContactTolerance(const Relative& m, Quad t, Quad C, Target target, Quad df) {
    const Quad A = (m.ax * m.ax + m.ay * m.ay) / 4;
    const Quad terms = A * t * t * t * t + m.Lv * m.La * t * t * t + (m.Lp * m.La + m.Lv * m.Lv) * t * t +
                       2 * m.Lp * m.Lv * t + m.Lp * m.Lp + C * C;
    Quad tolerance = 8 * kDoubleEps * terms + Abs(df) * Abs(t) * kDoubleEps;
    if (A == 0) {
        const Quad V2 = m.vx * m.vx + m.vy * m.vy;
        const Quad b = 2 * Abs(m.vx * m.px + m.vy * m.py) / V2;
        return tolerance + Abs(df) * 4 * kExtendedEps * (b + Abs(t));
    }
    LD c[5];
    m.EngineQuartic(target, c);
    int degree = 4;
    Quad dropped = 0;
    while (degree > 0 && fabsl(c[degree]) <= 1e-30L * fabsl(c[degree - 1])) {
        dropped = dropped * Abs(t) + Abs(Quad(c[degree]));
        --degree;
    }
    if (degree == 0) return tolerance;
    const LD M = ScaledSize(c, degree);
    if (!(M <= kModerateScale)) return -1;
    if (degree == 4 && WideResolvent(c)) return -1;
    const Quad R = RootBound(c, degree);
    Quad S = 0;
    for (int i = 0; i <= 4; ++i) S = S * R + Abs(Quad(c[i]));
    Quad solver = Quad(SolverTolerance(degree, M)) * S + dropped;
    if (degree == 4) solver += NeglectedLinearTerm(c, M, LD(t));
    return tolerance + A * solver;
}

// Whether t puts the circles at a contact distance. Without relative
// acceleration only touching counts.
// With relative acceleration, a pair that starts inside the clearance
// distance and overlapping by less than a pixel is in contact at once when
// it draws closer, or else when it comes back to the depth it starts at
// (ComputeIntercept's rule inside the clearance): its starting distance is
// a contact distance too. Decided in the engine's own arithmetic.
bool StartsOverlappingInsideClearance(const Circle& first, const Circle& second) {
    const MotionState rel = RelativeMotion(second.motion, first.motion);
    const double D2 = Dot(rel.pos, rel.pos);
    const double sum = first.radius + second.radius;
    const LD clearance = (LD(first.radius) + 1) + LD(second.radius);
    const LD sumR = LD(first.radius) + LD(second.radius);
    if (!(LD(D2) <= clearance * clearance)) return false;
    if (sumR > 1 && LD(D2) <= (sumR - 1) * (sumR - 1)) return false;
    return D2 < sum * sum;
}

bool IsContact(const Relative& m, const Circle& first, const Circle& second, double t, LD& worstRatio) {
    const Quad touching = Quad(first.radius) + Quad(second.radius);
    const bool uniform = m.ax == 0 && m.ay == 0;
    const bool fromStart = !uniform && StartsOverlappingInsideClearance(first, second);
    worstRatio = 0;
    bool unbounded = false;
    for (int clearance = 0; clearance <= (uniform ? 0 : fromStart ? 2 : 1); ++clearance) {
        // 0: touching, 1: the clearance distance, 2: the starting distance.
        const Quad start = Quad(sqrtl(LD(m.px * m.px + m.py * m.py)));  // within 2^-63: far inside the tolerance
        const Quad C = clearance == 2 ? start : touching + clearance;
        Quad f, df, ddf;
        m.At(t, C, f, df, ddf);
        const Quad tolerance = ContactTolerance(m, t, C, static_cast<Target>(clearance), df);
        if (tolerance < 0) {
            unbounded = true;
            continue;
        }
        const LD ratio = LD(Abs(f) / tolerance);
        if (ratio <= 1) {
            ReportMargin("contact distance error", double(ratio));
            return true;
        }
        worstRatio = clearance == 0 ? ratio : fminl(worstRatio, ratio);
    }
    return unbounded;
}

void CheckContact(const Circle& first, const Circle& second, double t) {
    if (!(t >= 0) || std::isinf(t)) return;
    const Relative m(first, second);
    LD ratio = 0;
    FUZZ_CHECK(IsContact(m, first, second, t, ratio), "t = %a is no contact: error %Lg times the tolerance", t, ratio);
}

// The engine works with squared lengths and dot products of doubles, each
// within a few roundings only while every product of two components stays
// in the normal range. Beyond about 1e154 they overflow (a squared speed of
// infinity gives a contact at time 0); below about 1e-154 they lose their
// relative precision in gradual underflow (a squared speed of 1e-312 is
// off by half a percent, and so is the time). There only crashes and
// symmetry are checked.
bool NormalProduct(double x, double y) {
    const double p = x * y;
    return std::isfinite(p) && (x == 0 || y == 0 || std::fabs(p) >= DBL_MIN);
}

bool InRange(const Circle& first, const Circle& second) {
    const MotionState rel = RelativeMotion(second.motion, first.motion);
    const Vec2 vectors[] = {rel.pos, rel.vel, rel.acc};
    for (const Vec2& u : vectors) {
        for (const Vec2& w : vectors) {
            if (!NormalProduct(u.x, w.x) || !NormalProduct(u.y, w.y)) return false;
        }
    }
    const double sumR = first.radius + second.radius + 1;
    return NormalProduct(sumR, sumR) && std::isfinite(Dot(rel.pos, rel.acc) + Dot(rel.vel, rel.vel)) &&
           std::isfinite(Dot(rel.pos, rel.pos)) && std::isfinite(Dot(rel.vel, rel.vel));
}

// -0 and 0 are the same time to every caller.
bool SameTime(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Whether f has a local extremum within slack of 0 next to the root t:
// Newton's method on f' from t finds the extremum.
bool NearTangency(const Relative& m, Quad t, Quad C, Quad slack) {
    Quad f, df, ddf;
    for (int k = 0; k < 200; ++k) {
        m.At(t, C, f, df, ddf);
        if (ddf == 0) return false;
        const Quad next = t - df / ddf;
        if (Abs(next - t) <= Abs(t) * 0x1p-100) return Abs(f) <= slack;
        t = next;
    }
    return false;
}

// The same contact: equal, or a contact of each order within the shift
// that the differently rounded clearance allows.
void CheckSwapped(const Circle& first, const Circle& second, double forward, double backward, bool inRange) {
    const LD r1 = first.radius, r2 = second.radius;
    const LD forwardContact = (r1 + 1) + r2;
    const LD backwardContact = (r2 + 1) + r1;
    if (forwardContact == backwardContact) {
        FUZZ_CHECK(SameTime(forward, backward), "swapping the circles changed %a into %a", forward, backward);
        return;
    }
    if (!inRange) return;
    CheckContact(second, first, backward);
    if (forward < 0 && backward < 0) return;
    const Relative m(first, second);
    const Quad C = forwardContact;
    const Quad shift = Abs(C * C - Quad(backwardContact) * Quad(backwardContact));
    // Each result carries its own error (ContactTolerance, at the larger of
    // the two contact distances) on top of the shift of the constant term.
    Quad slack = 4 * shift;
    for (double t : {forward, backward}) {
        if (!(t >= 0)) continue;
        Quad f, df, ddf;
        m.At(t, C, f, df, ddf);
        const Quad tolerance = ContactTolerance(m, t, C, kClearance, df);
        if (tolerance < 0) return;  // accuracy not bounded there
        slack += 2 * tolerance;
    }
    for (double t : {forward, backward}) {
        if (!(t >= 0)) continue;
        Quad f, df, ddf;
        m.At(t, C, f, df, ddf);
        const double other = t == forward ? backward : forward;
        // A root moves by about slack / |f'|. It can vanish (or appear) only
        // at a tangency: a local extremum of f within the slack of 0. And the
        // rules pick another root when there is a root within its error of
        // time 0: its sign is rounding, and the solver may drop it as a root
        // at zero, which changes the number of real roots the rules see.
        const bool moved = other >= 0 && Abs(Quad(other) - t) * Abs(df) <= slack;
        const bool tangent = NearTangency(m, t, C, slack);
        Quad f0, df0, ddf0;
        m.At(0, C, f0, df0, ddf0);
        const bool nearZero = Abs(f0) <= slack || NearTangency(m, 0, C, slack);
        FUZZ_CHECK(moved || tangent || nearZero,
                   "swapping the circles changed %a into %a; at %a f' %Lg f'' %Lg, slack %Lg, shift %Lg", forward,
                   backward, t, LD(df), LD(ddf), LD(slack), LD(shift));
    }
}

const Circle* describedFirst = nullptr;
const Circle* describedSecond = nullptr;

void DescribeCircles() {
    for (const Circle* c : {describedFirst, describedSecond}) {
        const MotionState& m = c->motion;
        std::fprintf(stderr, "  circle pos (%a, %a) vel (%a, %a) acc (%a, %a) radius %a\n", m.pos.x, m.pos.y, m.vel.x,
                     m.vel.y, m.acc.x, m.acc.y, c->radius);
        std::fprintf(stderr, "         pos (%.17g, %.17g) vel (%.17g, %.17g) acc (%.17g, %.17g) radius %.17g\n", m.pos.x,
                     m.pos.y, m.vel.x, m.vel.y, m.acc.x, m.acc.y, c->radius);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    const Circle first = DecodeCircle(in);
    const Circle second = DecodeCircle(in);
    describedFirst = &first;
    describedSecond = &second;
    fuzzDescribeCase = DescribeCircles;

    const double forward = ComputeIntercept(first, second);
    const double backward = ComputeIntercept(second, first);

    const bool inRange = InRange(first, second);
    if (inRange) {
        FUZZ_CHECK(!std::isnan(forward), "finite input gave a NaN time");
        CheckContact(first, second, forward);
    }
    CheckSwapped(first, second, forward, backward, inRange);
    return 0;
}
