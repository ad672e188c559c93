#include "CollTable/PairBounds.h"

#include <cmath>

namespace {

bool Finite(const Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Magnitudes inside which no product or square below can overflow or lose
// its relative precision to underflow.
constexpr double kLarge = 1e9;
bool Moderate(const Vec2& v) { return std::fabs(v.x) <= kLarge && std::fabs(v.y) <= kLarge; }

}  // namespace

bool UniformPairMisses(const Circle& first, const Circle& second) {
    // The same differences, in the same order, as the time of contact takes.
    const Vec2 dp = second.motion.pos - first.motion.pos;
    const Vec2 dv = second.motion.vel - first.motion.vel;
    const Vec2 da = second.motion.acc - first.motion.acc;
    if (da.x != 0.0 || da.y != 0.0) return false;  // the uniform model needs no relative acceleration
    if (!Finite(dp) || !Finite(dv)) return false;

    const double D2 = dp.x * dp.x + dp.y * dp.y;
    // Below this the unit vector of the line of centres is not clean (its
    // length underflows), and the time of contact leaves the uniform model.
    if (!(D2 > 1e-200)) return false;

    // Receding: the uniform model starts with vn = n.dv <= 0, n = -dp/|dp|.
    // Each of its two products is -dp_k dv_k / |dp| within two roundings, and
    // the sum keeps the sign of the rounded products, so when dp.dv clearly
    // exceeds its own rounding vn is certainly negative, and when it is
    // clearly below, certainly positive. Only near 0 is vn worked out the
    // model's own way, on the same doubles, which gives its very answer.
    const double p = dp.x * dv.x;
    const double q = dp.y * dv.y;
    const double dpdv = p + q;
    const double slack = 1e-15 * (std::fabs(p) + std::fabs(q)) + 1e-200;
    const bool wellScaled = D2 > 1e-100 && D2 < 1e100 && std::fabs(dv.x) < 1e50 && std::fabs(dv.y) < 1e50;
    if (wellScaled && dpdv > slack) return true;
    if (!wellScaled || !(dpdv < -slack)) {
        Vec2 n(-dp.x, -dp.y);
        n.Normalize();
        const double vn = n.x * dv.x + n.y * dv.y;
        if (vn <= 0) return true;
    }

    // Approaching on a path that misses: the model's discriminant
    // b^2 - 4k = 4((dv.dp)^2 - (D2 - R2) V2) / V2^2 is negative. Its extended
    // arithmetic errs by a few 1e-19 relative and these doubles by a few
    // 1e-16, so a margin of 1e-12 decides only clear misses.
    const double V2 = dv.x * dv.x + dv.y * dv.y;
    if (!(V2 > 1e-150 && V2 < 1e150 && D2 < 1e150)) return false;
    const double r1 = first.radius;
    const double r2 = second.radius;
    const double R2 = (r1 + r2) * (r1 + r2);
    const double dvdp = Dot(dv, dp);
    const double X = dvdp * dvdp;
    const double Y = (D2 - R2) * V2;
    return X < Y * (1.0 - 1e-12);
}

double ContactTimeLowerBound(const Circle& first, const Circle& second) {
    const Vec2 dp = second.motion.pos - first.motion.pos;
    const Vec2 dv = second.motion.vel - first.motion.vel;
    const Vec2 da = second.motion.acc - first.motion.acc;
    const double r1 = first.radius;
    const double r2 = second.radius;
    if (!Moderate(dp) || !Moderate(dv) || !Moderate(da)) return 0.0;
    if (!(r1 >= 0 && r1 <= kLarge && r2 >= 0 && r2 <= kLarge)) return 0.0;  // NaN fails too
    const double A2 = da.x * da.x + da.y * da.y;
    // A tiny relative acceleration makes an ill-conditioned quartic: solve it now.
    if (!(A2 > 1e-18)) return 0.0;

    // The centres close in at most at |dv| + |da| s after s seconds, so the
    // gap g to the contact distance takes at least the root of
    // |dv| s + |da| s^2 / 2 = g. One extra pixel absorbs the rounding of the
    // distances.
    const double gap = std::sqrt(dp.x * dp.x + dp.y * dp.y) - (r1 + r2 + 2.0);
    if (!(gap > 0)) return 0.0;
    const double v = std::sqrt(dv.x * dv.x + dv.y * dv.y);
    const double a = std::sqrt(A2);
    const double reach = 2.0 * gap / (v + std::sqrt(v * v + 2.0 * a * gap));
    return 0.5 * reach;
}
