// Collision response: ResolveCollision on two decoded circles registered in
// a small table, with any combination of `fixed`, restitution 1.
//
// Input: a flags byte (bit 0: the first circle is fixed, bit 1: the second),
// then per circle position, velocity and radius, every value one of
// Bytes::Finite()'s forms.
//
// Checks, beyond the sanitizers':
// - a fixed circle is unchanged, to the bit; both fixed: nothing at all
//   changes, is printed or marked;
// - neither fixed: the momentum along the line of centres is conserved and
//   the velocity across it unchanged, and no position moves;
// - one fixed and the two overlapping: the free one ends at the distance
//   r1 + r2 + 1 from the fixed one's centre;
// - "Correcting overlap." is printed exactly when they overlap;
// - every free circle's pairs are marked for recomputation;
// - input in range gives finite velocities and positions.
// The tolerances are derived at each check, in units of double rounding.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "Bytes.h"
#include "Capture.h"
#include "Check.h"
#include "resolver/Resolver.h"
#include "table/CollTable.h"

namespace {

using Quad = __float128;
constexpr Quad kEps = 0x1p-53;  // unit roundoff of a double

Quad Abs(Quad x) { return x < 0 ? -x : x; }

Circle DecodeCircle(Bytes& in, bool fixed) {
    const double x = in.Finite();
    const double y = in.Finite();
    const double vx = in.Finite();
    const double vy = in.Finite();
    Circle c(x, y, in.Finite());
    c.motion.vel = Vec2(vx, vy);
    c.fixed = fixed;
    return c;
}

bool SameCircle(const Circle& a, const Circle& b) {
    return a.id == b.id && std::memcmp(&a.motion, &b.motion, sizeof a.motion) == 0 &&
           std::memcmp(&a.mass, &b.mass, sizeof a.mass) == 0 && std::memcmp(&a.radius, &b.radius, sizeof a.radius) == 0 &&
           a.fixed == b.fixed && a.active == b.active && a.owner == b.owner;
}

bool Finite(const Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Products of components that stay in the normal range of doubles: there
// each operation of the response is within one rounding. Beyond about
// 1e154, or below 1e-154, squares overflow or lose precision to gradual
// underflow, and so do the masses (pi r^2) and momenta.
bool NormalProduct(double x, double y) {
    const double p = x * y;
    return std::isfinite(p) && (x == 0 || y == 0 || std::fabs(p) >= DBL_MIN);
}

bool InRange(const Circle& a, const Circle& b) {
    const double values[] = {a.motion.pos.x, a.motion.pos.y, b.motion.pos.x, b.motion.pos.y,
                             a.motion.vel.x, a.motion.vel.y, b.motion.vel.x, b.motion.vel.y};
    for (double u : values) {
        for (double w : values) {
            if (!NormalProduct(u, w)) return false;
        }
    }
    const double d[] = {b.motion.pos.x - a.motion.pos.x, b.motion.pos.y - a.motion.pos.y};
    for (double u : d) {
        if (!NormalProduct(u, u)) return false;
    }
    const double sumR = a.radius + b.radius + 1;
    if (!NormalProduct(sumR, sumR)) return false;
    // Masses and momenta: mass times speed stays finite and normal.
    for (double m : {a.mass, b.mass}) {
        if (!(m >= DBL_MIN && m < 1e150)) return false;
        for (double u : values) {
            if (!NormalProduct(m, u)) return false;
        }
    }
    return true;
}

struct Line {
    Quad nx, ny;  // unit normal from a to b, exactly as far as Quad goes
};

// The line of centres from the positions before the call.
bool LineOfCentres(const Circle& a, const Circle& b, Line& line) {
    const Quad dx = Quad(b.motion.pos.x) - Quad(a.motion.pos.x);
    const Quad dy = Quad(b.motion.pos.y) - Quad(a.motion.pos.y);
    const long double length = sqrtl(static_cast<long double>(dx * dx + dy * dy));
    if (length == 0) return false;
    line.nx = dx / Quad(length);
    line.ny = dy / Quad(length);
    return true;
}

// Normal momentum ma*(va.n) + mb*(vb.n) before and after, and the tangential
// velocities. Tolerance: every velocity component of the result passes
// through about ten roundings (the unit normal, two dot products, the
// projection, the mass-weighted formula, the removal and addition of the
// normal part), each relative to the largest speed involved, at most three
// times the larger input speed: 32 units of the larger input speed times
// the total mass bound the momentum error, and the same per unit mass the
// change across the line.
void CheckExchange(const Circle& a0, const Circle& b0, const Circle& a, const Circle& b) {
    Line n;
    if (!LineOfCentres(a0, b0, n)) return;
    const auto along = [&n](const Vec2& v) { return Quad(v.x) * n.nx + Quad(v.y) * n.ny; };
    const auto across = [&n](const Vec2& v) { return Quad(v.y) * n.nx - Quad(v.x) * n.ny; };
    const Quad ma = a.mass, mb = b.mass;
    const Quad speed = Abs(Quad(a0.motion.vel.x)) + Abs(Quad(a0.motion.vel.y)) + Abs(Quad(b0.motion.vel.x)) +
                       Abs(Quad(b0.motion.vel.y));
    const Quad before = ma * along(a0.motion.vel) + mb * along(b0.motion.vel);
    const Quad after = ma * along(a.motion.vel) + mb * along(b.motion.vel);
    const Quad tolerance = 32 * kEps * (ma + mb) * speed;
    if (tolerance > 0) ReportMargin("momentum error", static_cast<double>(Abs(after - before) / tolerance));
    FUZZ_CHECK(Abs(after - before) <= tolerance, "normal momentum %Lg became %Lg (tolerance %Lg)",
               static_cast<long double>(before), static_cast<long double>(after), static_cast<long double>(tolerance));
    for (const Circle* c : {&a, &b}) {
        const Circle& c0 = c == &a ? a0 : b0;
        const Quad change = Abs(across(c->motion.vel) - across(c0.motion.vel));
        FUZZ_CHECK(change <= 32 * kEps * speed, "the velocity across the line changed by %Lg",
                   static_cast<long double>(change));
    }
}

// The free circle ends at sumR + 1 from the fixed one's centre. Tolerance:
// the unit normal (2 roundings), the push distance (sumR + 1) - dist (3,
// each relative to sumR + 1 + dist) and the new position (1, relative to
// the position): 8 units of all those sizes together.
void CheckPushOut(const Circle& fixed, const Circle& moved, double sumR, double dist) {
    const Quad dx = Quad(moved.motion.pos.x) - Quad(fixed.motion.pos.x);
    const Quad dy = Quad(moved.motion.pos.y) - Quad(fixed.motion.pos.y);
    const Quad reached = static_cast<long double>(sqrtl(static_cast<long double>(dx * dx + dy * dy)));
    const Quad wanted = Quad(sumR) + 1;
    const Quad scale = wanted + Quad(dist) + Abs(Quad(moved.motion.pos.x)) + Abs(Quad(moved.motion.pos.y)) +
                       Abs(Quad(fixed.motion.pos.x)) + Abs(Quad(fixed.motion.pos.y));
    ReportMargin("push-out error", static_cast<double>(Abs(reached - wanted) / (8 * kEps * scale)));
    FUZZ_CHECK(Abs(reached - wanted) <= 8 * kEps * scale, "pushed out to %Lg instead of %Lg",
               static_cast<long double>(reached), static_cast<long double>(wanted));
}

bool SlotPairsDirty(const CollTable& table, int slot) {
    for (const PairEntry& e : table.ctable) {
        if ((e.i == slot || e.j == slot) && !e.dirty) return false;
    }
    return table.anyDirty;
}

void ClearMarks(CollTable& table) {
    for (PairEntry& e : table.ctable) e.dirty = false;
    table.anyDirty = false;
}

const Circle* described[2] = {nullptr, nullptr};

void DescribeCircles() {
    for (const Circle* c : described) {
        const MotionState& m = c->motion;
        std::fprintf(stderr, "  circle pos (%.17g, %.17g) vel (%.17g, %.17g) radius %.17g mass %.17g%s\n", m.pos.x,
                     m.pos.y, m.vel.x, m.vel.y, c->radius, c->mass, c->fixed ? " fixed" : "");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    const std::uint8_t flags = in.U8();
    Circle a = DecodeCircle(in, flags & 1);
    Circle b = DecodeCircle(in, flags & 2);
    // Two points have no mass between them: the assertion "mtotal > 0.0"
    // ends the program, by design.
    if (a.radius == 0 && b.radius == 0) return 0;
    described[0] = &a;
    described[1] = &b;
    fuzzDescribeCase = DescribeCircles;
    Circle third(0, 0, 1);  // a bystander, so that marks can be told apart
    CollTable table;
    table.Reset(3);
    table.AddCircle(&a);
    table.AddCircle(&b);
    table.AddCircle(&third);
    ClearMarks(table);
    const Circle a0 = a;
    const Circle b0 = b;
    restitution = 1.0;

    // The overlap as the response measures it, from the positions before.
    const Vec2 d = b0.motion.pos - a0.motion.pos;
    const double dist = std::sqrt(d.x * d.x + d.y * d.y);
    const double sumR = a0.radius + b0.radius;

    std::string output;
    {
        const StdoutCapture capture;
        ResolveCollision(a, b);
        output = capture.Text();
    }

    if (a0.fixed && b0.fixed) {
        FUZZ_CHECK(SameCircle(a, a0) && SameCircle(b, b0), "two fixed circles changed");
        FUZZ_CHECK(output.empty() && !table.anyDirty, "two fixed circles printed or marked");
        return 0;
    }
    if (a0.fixed) FUZZ_CHECK(SameCircle(a, a0), "the fixed first circle changed");
    if (b0.fixed) FUZZ_CHECK(SameCircle(b, b0), "the fixed second circle changed");
    if (!a0.fixed) FUZZ_CHECK(SlotPairsDirty(table, 0), "the first circle's pairs are not marked");
    if (!b0.fixed) FUZZ_CHECK(SlotPairsDirty(table, 1), "the second circle's pairs are not marked");

    const bool overlap = sumR > dist;
    FUZZ_CHECK(output == (overlap ? "Correcting overlap." : ""), "printed '%s' for sumR %a, dist %a", output.c_str(),
               sumR, dist);
    const bool pushed = overlap && (a0.fixed || b0.fixed) && !(d.x == 0 && d.y == 0);
    // (Radii near the largest double make the push distance infinite, and
    // even a zero normal times it is NaN: such input is out of range.)
    if (!pushed && std::isfinite(sumR + 1.0)) {
        FUZZ_CHECK(std::memcmp(&a.motion.pos, &a0.motion.pos, sizeof(Vec2)) == 0 &&
                       std::memcmp(&b.motion.pos, &b0.motion.pos, sizeof(Vec2)) == 0,
                   "a position changed without a push-out");
    }

    if (!InRange(a0, b0)) return 0;
    for (const Circle* c : {&a, &b}) {
        FUZZ_CHECK(Finite(c->motion.pos) && Finite(c->motion.vel), "finite input gave (%a, %a) moving at (%a, %a)",
                   c->motion.pos.x, c->motion.pos.y, c->motion.vel.x, c->motion.vel.y);
    }
    if (!a0.fixed && !b0.fixed) CheckExchange(a0, b0, a, b);
    if (pushed) CheckPushOut(a0.fixed ? a : b, a0.fixed ? b : a, sumR, dist);
    return 0;
}
