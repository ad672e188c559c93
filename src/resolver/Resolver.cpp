#include "resolver/Resolver.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "check/Assert.h"

double restitution = 1.0;

namespace {

// Direct writes followed by the owner notification, as the setters do.
void StoreVelocity(Circle& c, const Vec2& vel) {
    c.motion.vel = vel;
    NotifyOwner(c);
}

void StorePosition(Circle& c, const Vec2& pos) {
    c.motion.pos = pos;
    NotifyOwner(c);
}

// New normal component of the body of mass m1 and normal velocity v1 after
// meeting a body of mass m2 and normal velocity v2; w = 1 / (m1 + m2).
double NormalAfter(double m1, double m2, double v1, double v2, double w) {
    return restitution * (w * ((m1 - m2) * v1 + m2 * (2.0 * v2)));
}

// Radii below about 1e-154 give masses (pi r^2) that underflow, to 0 or to
// a sum whose reciprocal overflows, where the response would abort or turn
// the velocities into NaN. Only the masses' ratio matters, so they are
// taken from the radii, scaled so that the larger is 1. Two points (both
// radii 0) stay massless.
void RescaleTinyMasses(const Circle& a, const Circle& b, double& ma, double& mb) {
    if (!(ma >= 0.0 && mb >= 0.0)) return;
    const double larger = std::fmax(a.radius, b.radius);
    if (!(larger > 0.0)) return;
    const double ra = a.radius / larger;
    const double rb = b.radius / larger;
    ma = ra * ra;
    mb = rb * rb;
}

}  // namespace

void ResolveCollision(Circle& first, Circle& second) {
    Circle& a = first;
    Circle& b = second;
    if (a.fixed && b.fixed) return;

    Vec2 n = b.motion.pos - a.motion.pos;
    n.Normalize();  // from a to b; (0, 0) for coincident centres

    double ma = a.mass;
    double mb = b.mass;
    if (!(1.0 / (ma + mb) <= DBL_MAX)) RescaleTinyMasses(a, b, ma, mb);
    const double mtotal = ma + mb;
    assert(mtotal > 0.0);

    // A fixed circle takes part with its real mass and velocity; only its
    // own new velocity is discarded.
    const Vec2 va = n * Dot(a.motion.vel, n);
    const Vec2 vb = n * Dot(b.motion.vel, n);
    const double w = 1.0 / mtotal;
    const Vec2 A(NormalAfter(ma, mb, va.x, vb.x, w), NormalAfter(ma, mb, va.y, vb.y, w));
    const Vec2 B(NormalAfter(mb, ma, vb.x, va.x, w), NormalAfter(mb, ma, vb.y, va.y, w));
    const Vec2 newA = (a.motion.vel - va) + A;
    const Vec2 newB = (b.motion.vel - vb) + B;

    if (!a.fixed) StoreVelocity(a, newA);
    if (!b.fixed) StoreVelocity(b, newB);

    const Vec2 d = b.motion.pos - a.motion.pos;
    const double dist = std::sqrt(d.x * d.x + d.y * d.y);
    const double sumR = a.radius + b.radius;
    if (sumR > dist) {
        std::fputs("Correcting overlap.", stdout);  // as printf would, without parsing a format
        // Only a free circle against a fixed one is moved: out along the
        // line of centres to one unit of clearance.
        const double p = (sumR + 1.0) - dist;
        if (a.fixed) StorePosition(b, b.motion.pos + n * p);
        if (b.fixed) StorePosition(a, a.motion.pos + (-n) * p);
    }
}
