#include "faststep/PairBounds.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include <immintrin.h>

namespace {

bool Finite(const Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Magnitudes inside which no product or square below can overflow or lose
// its relative precision to underflow.
constexpr double kLarge = 1e9;
bool Moderate(const Vec2& v) { return std::fabs(v.x) <= kLarge && std::fabs(v.y) <= kLarge; }

// A time before which a receding pair that does not overlap cannot be
// closing in, and so cannot meet: every contact of such a pair (entering the
// contact distance, touching, coming back to its depth inside the clearance)
// comes while the distance shrinks, p.v < 0. From p.v = dp.dv at first, its
// derivative |v|^2 + p.a >= -|p| |da|, with |p(s)| <= D + |dv| s + |da| s^2/2,
// p.v stays positive while s (D + |dv| s + |da| s^2/2) < dp.dv / |da|; each
// term below a third of that suffices. A pixel on D and the margins on
// dp.dv and |dv| absorb the rounding. 0 when there is no such time.
double TurnTime(const Vec2& dp, const Vec2& dv, double a, double D, double sumR) {
    if (!(D >= sumR + 0.5)) return 0.0;  // overlapping pairs keep their own rules
    const double p = dp.x * dv.x, q = dp.y * dv.y;
    const double dpdv = (p + q) - 1e-15 * (std::fabs(p) + std::fabs(q));
    if (!(dpdv > 0)) return 0.0;
    const double T = dpdv / a * (1.0 - 1e-12);
    const double third = T / 3.0;
    const double V = std::sqrt(dv.x * dv.x + dv.y * dv.y) * (1.0 + 1e-12);
    double s = third / (D + 1.0);
    if (V > 0) s = std::min(s, std::sqrt(third / V));
    s = std::min(s, std::cbrt(2.0 * third / a));
    // The left side grows with s: a larger s that still keeps it below T is
    // a bound too, and a tighter one.
    for (const double factor : {3.0, 2.0, 1.5}) {
        const double longer = s * factor;
        if (longer * ((D + 1.0) + V * longer + 0.5 * a * longer * longer) * (1.0 + 1e-12) < T) {
            s = longer;
            break;
        }
    }
    return s * (1.0 - 1e-12);
}

}  // namespace

// The distance shrinks no faster than the closing speed along the line of
// centres, -dp.dv / |dp|, so the gap takes at least gap / that speed. Only a
// speed clearly above the rounding of dp.dv counts, from products in the
// normal range; the half kept as margin covers the rest.
double UniformContactTimeLowerBound(const Vec2& dp, const Vec2& dv, double sumR) {
    const double D = std::sqrt(dp.x * dp.x + dp.y * dp.y);
    const double gap = D - (sumR + 2.0);
    const double p = dp.x * dv.x, q = dp.y * dv.y;
    const double closing = -(p + q);
    const double size = std::fabs(p) + std::fabs(q);
    if (!(gap > 0) || !(size > 1e-290) || !(closing > 1e-12 * size)) return 0.0;
    return 0.5 * gap * D / closing;
}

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
    return ContactTimeLowerBound(first.motion, first.radius, second.motion, second.radius);
}

double ContactTimeLowerBound(const MotionState& first, double r1, const MotionState& second, double r2,
                             double enough) {
    const Vec2 dp = second.pos - first.pos;
    const Vec2 dv = second.vel - first.vel;
    const Vec2 da = second.acc - first.acc;
    if (!Moderate(dp) || !Moderate(dv) || !Moderate(da)) return 0.0;
    if (!(r1 >= 0 && r1 <= kLarge && r2 >= 0 && r2 <= kLarge)) return 0.0;  // NaN fails too
    if (da.x == 0.0 && da.y == 0.0) return UniformContactTimeLowerBound(dp, dv, r1 + r2);
    const double A2 = da.x * da.x + da.y * da.y;
    // A tiny relative acceleration makes an ill-conditioned quartic: solve it now.
    if (!(A2 > 1e-18)) return 0.0;
    // So does one small beside the speeds and distances. Divided by its
    // leading coefficient the quartic is shifted by about |dv| / |da|, and
    // the solver's extended precision then no longer resolves the contact
    // distance: its roots, spurious ones too, can come at any time, and are
    // what Step must reproduce. Only a pair whose velocity |da| changes
    // within a million pixels, and that is within a million pixels, is
    // bounded.
    const double V2 = dv.x * dv.x + dv.y * dv.y;
    const double D2 = dp.x * dp.x + dp.y * dp.y;
    if (!(V2 < 1e6 * std::sqrt(A2)) || !(D2 < 1e12)) return 0.0;

    // Along the line of centres n = dp/|dp| the distance is at least its
    // projection, |p(s)| >= |dp| + vn s - |da| s^2 / 2 with vn = n.dv, so the
    // gap g to the contact distance takes at least the positive root of
    // |da| s^2 / 2 - vn s = g: for a pair closing in at most at |vn| + |da| s,
    // and for a receding one not before the pull has turned it round. One
    // extra pixel absorbs the rounding of the distances, and the half kept
    // as margin that of vn.
    const double D = std::sqrt(D2);
    const double a = std::sqrt(A2);
    const double gap = D - (r1 + r2 + 2.0);
    double reach = 0.0;
    if (gap > 0) {
        const double vn = (dp.x * dv.x + dp.y * dv.y) / D;
        const double root = std::sqrt(vn * vn + 2.0 * a * gap);
        reach = vn > 0 ? (vn + root) / a : 2.0 * gap / (root - vn);
    }
    // A gap that takes seconds to cover already outlasts nearly every pair's
    // validity; the turning time pays off for a ball just off a wall.
    if (reach > 2.0 || 0.5 * reach > enough) return 0.5 * reach;
    return 0.5 * std::fmax(reach, TurnTime(dp, dv, a, D, r1 + r2));
}

namespace {

MotionState LaneMotion(const double* px, const double* py, const double* vx, const double* vy, const double* ax,
                       const double* ay, int lane) {
    return MotionState{Vec2(px[lane], py[lane]), Vec2(vx[lane], vy[lane]), Vec2(ax[lane], ay[lane])};
}

double LaneBound(const BoundLanes& l, int lane, double enough) {
    return ContactTimeLowerBound(LaneMotion(l.fpx, l.fpy, l.fvx, l.fvy, l.fax, l.fay, lane), l.fr[lane],
                                 LaneMotion(l.spx, l.spy, l.svx, l.svy, l.sax, l.say, lane), l.sr[lane], enough);
}

__attribute__((target("avx2"))) inline __m256d Sub(const double* x, const double* y) {
    return _mm256_sub_pd(_mm256_loadu_pd(x), _mm256_loadu_pd(y));
}

// |v| <= kLarge, false for NaN.
__attribute__((target("avx2"))) inline __m256d ModerateLanes(__m256d v) {
    return _mm256_cmp_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), v), _mm256_set1_pd(kLarge), _CMP_LE_OQ);
}

// The path of ContactTimeLowerBound that a ball and a wall take, four pairs
// at a time. A lane set in the returned mask needs the scalar bound.
__attribute__((target("avx2"))) int BoundsAvx2(const BoundLanes& l, double enough, double* out) {
    const __m256d zero = _mm256_setzero_pd(), large = _mm256_set1_pd(kLarge);
    const __m256d dpx = Sub(l.spx, l.fpx), dpy = Sub(l.spy, l.fpy);
    const __m256d dvx = Sub(l.svx, l.fvx), dvy = Sub(l.svy, l.fvy);
    const __m256d dax = Sub(l.sax, l.fax), day = Sub(l.say, l.fay);
    const __m256d r1 = _mm256_loadu_pd(l.fr), r2 = _mm256_loadu_pd(l.sr);
    __m256d ok = _mm256_and_pd(_mm256_and_pd(ModerateLanes(dpx), ModerateLanes(dpy)),
                               _mm256_and_pd(_mm256_and_pd(ModerateLanes(dvx), ModerateLanes(dvy)),
                                             _mm256_and_pd(ModerateLanes(dax), ModerateLanes(day))));
    const __m256d r1ok = _mm256_and_pd(_mm256_cmp_pd(r1, zero, _CMP_GE_OQ), _mm256_cmp_pd(r1, large, _CMP_LE_OQ));
    const __m256d r2ok = _mm256_and_pd(_mm256_cmp_pd(r2, zero, _CMP_GE_OQ), _mm256_cmp_pd(r2, large, _CMP_LE_OQ));
    ok = _mm256_and_pd(ok, _mm256_and_pd(r1ok, r2ok));
    const __m256d uniform = _mm256_and_pd(_mm256_cmp_pd(dax, zero, _CMP_EQ_OQ), _mm256_cmp_pd(day, zero, _CMP_EQ_OQ));
    const __m256d A2 = _mm256_add_pd(_mm256_mul_pd(dax, dax), _mm256_mul_pd(day, day));
    const __m256d V2 = _mm256_add_pd(_mm256_mul_pd(dvx, dvx), _mm256_mul_pd(dvy, dvy));
    const __m256d D2 = _mm256_add_pd(_mm256_mul_pd(dpx, dpx), _mm256_mul_pd(dpy, dpy));
    const __m256d a = _mm256_sqrt_pd(A2);
    const __m256d bounded = _mm256_and_pd(
        _mm256_cmp_pd(A2, _mm256_set1_pd(1e-18), _CMP_GT_OQ),
        _mm256_and_pd(_mm256_cmp_pd(V2, _mm256_mul_pd(_mm256_set1_pd(1e6), a), _CMP_LT_OQ),
                      _mm256_cmp_pd(D2, _mm256_set1_pd(1e12), _CMP_LT_OQ)));
    const __m256d D = _mm256_sqrt_pd(D2);
    const __m256d gap = _mm256_sub_pd(D, _mm256_add_pd(_mm256_add_pd(r1, r2), _mm256_set1_pd(2.0)));
    const __m256d vn = _mm256_div_pd(_mm256_add_pd(_mm256_mul_pd(dpx, dvx), _mm256_mul_pd(dpy, dvy)), D);
    const __m256d root = _mm256_sqrt_pd(
        _mm256_add_pd(_mm256_mul_pd(vn, vn), _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), a), gap)));
    const __m256d away = _mm256_div_pd(_mm256_add_pd(vn, root), a);
    const __m256d closing = _mm256_div_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), gap), _mm256_sub_pd(root, vn));
    const __m256d reach = _mm256_and_pd(_mm256_cmp_pd(gap, zero, _CMP_GT_OQ),
                                        _mm256_blendv_pd(closing, away, _mm256_cmp_pd(vn, zero, _CMP_GT_OQ)));
    const __m256d half = _mm256_mul_pd(_mm256_set1_pd(0.5), reach);
    const __m256d direct = _mm256_or_pd(_mm256_cmp_pd(reach, _mm256_set1_pd(2.0), _CMP_GT_OQ),
                                        _mm256_cmp_pd(half, _mm256_set1_pd(enough), _CMP_GT_OQ));
    // 0 where a value is out of range or the quartic is left to be solved.
    const __m256d taken = _mm256_and_pd(_mm256_and_pd(ok, _mm256_andnot_pd(uniform, bounded)), direct);
    _mm256_storeu_pd(out, _mm256_and_pd(taken, half));
    const __m256d scalar = _mm256_and_pd(ok, _mm256_or_pd(uniform, _mm256_andnot_pd(direct, bounded)));
    return _mm256_movemask_pd(scalar);
}

}  // namespace

void ContactTimeLowerBounds(const BoundLanes& lanes, int count, double enough, double* out) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    int scalar = (1 << count) - 1;
    if (avx2) {
        double lanesOut[BoundLanes::kWidth];
        scalar &= BoundsAvx2(lanes, enough, lanesOut);
        for (int lane = 0; lane < count; ++lane) out[lane] = lanesOut[lane];
    }
    for (int lane = 0; lane < count; ++lane) {
        if ((scalar >> lane) & 1) out[lane] = LaneBound(lanes, lane, enough);
    }
}
