#include "faststep/SlotMirror.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <immintrin.h>

namespace {

// The reasoning of UniformPairMisses on the mirror, one pair at a time or
// four at a time below, with the same operations in the same order, so that
// both decide alike. `ScanKey` holds slot k's values.
struct ScanKey {
    double px, py, vx, vy, ax, ay, r;
};

bool Missed(const ScanKey& k, const SlotMirror& mir, int m) {
    const double dpx = mir.px[m] - k.px, dpy = mir.py[m] - k.py;
    const double dvx = mir.vx[m] - k.vx, dvy = mir.vy[m] - k.vy;
    const double p = dpx * dvx, q = dpy * dvy;
    const double dpdv = p + q;
    const double slack = 1e-15 * (std::fabs(p) + std::fabs(q)) + 1e-200;
    const double D2 = dpx * dpx + dpy * dpy;
    const double V2 = dvx * dvx + dvy * dvy;
    const double sumR = mir.radius[m] + k.r;
    const double X = dpdv * dpdv;
    const double Y = (D2 - sumR * sumR) * V2;
    const bool uniform = (mir.ax[m] == k.ax) & (mir.ay[m] == k.ay);  // false for NaN
    const bool scaled = (D2 > 1e-100) & (D2 < 1e100);
    const bool recedes = dpdv > slack;
    const bool misses = (dpdv < -slack) & (V2 > 1e-150) & (X < Y * (1.0 - 1e-12));
    return uniform & scaled & (recedes | misses);
}

// Slots from..n-1, one at a time.
void ScanPortable(const ScanKey& k, const SlotMirror& mir, int from, int n, std::uint64_t* missed) {
    for (int m = from; m < n; ++m) {
        if (Missed(k, mir, m)) missed[m >> 6] |= std::uint64_t{1} << (m & 63);
    }
}

// Four slots at a time; returns where it stopped.
__attribute__((target("avx2"))) int ScanAvx2(const ScanKey& k, const SlotMirror& mir, int n, std::uint64_t* missed) {
    const __m256d kpx = _mm256_set1_pd(k.px), kpy = _mm256_set1_pd(k.py);
    const __m256d kvx = _mm256_set1_pd(k.vx), kvy = _mm256_set1_pd(k.vy);
    const __m256d kax = _mm256_set1_pd(k.ax), kay = _mm256_set1_pd(k.ay), kr = _mm256_set1_pd(k.r);
    const __m256d signBit = _mm256_set1_pd(-0.0);
    const __m256d relative = _mm256_set1_pd(1e-15), tiny = _mm256_set1_pd(1e-200);
    const __m256d low = _mm256_set1_pd(1e-100), high = _mm256_set1_pd(1e100);
    const __m256d slowest = _mm256_set1_pd(1e-150), shrink = _mm256_set1_pd(1.0 - 1e-12);
    int m = 0;
    for (; m + 4 <= n; m += 4) {
        const __m256d dpx = _mm256_sub_pd(_mm256_loadu_pd(&mir.px[m]), kpx);
        const __m256d dpy = _mm256_sub_pd(_mm256_loadu_pd(&mir.py[m]), kpy);
        const __m256d dvx = _mm256_sub_pd(_mm256_loadu_pd(&mir.vx[m]), kvx);
        const __m256d dvy = _mm256_sub_pd(_mm256_loadu_pd(&mir.vy[m]), kvy);
        const __m256d p = _mm256_mul_pd(dpx, dvx), q = _mm256_mul_pd(dpy, dvy);
        const __m256d dpdv = _mm256_add_pd(p, q);
        const __m256d absSum = _mm256_add_pd(_mm256_andnot_pd(signBit, p), _mm256_andnot_pd(signBit, q));
        const __m256d slack = _mm256_add_pd(_mm256_mul_pd(relative, absSum), tiny);
        const __m256d D2 = _mm256_add_pd(_mm256_mul_pd(dpx, dpx), _mm256_mul_pd(dpy, dpy));
        const __m256d V2 = _mm256_add_pd(_mm256_mul_pd(dvx, dvx), _mm256_mul_pd(dvy, dvy));
        const __m256d sumR = _mm256_add_pd(_mm256_loadu_pd(&mir.radius[m]), kr);
        const __m256d X = _mm256_mul_pd(dpdv, dpdv);
        const __m256d Y = _mm256_mul_pd(_mm256_sub_pd(D2, _mm256_mul_pd(sumR, sumR)), V2);
        const __m256d uniform = _mm256_and_pd(_mm256_cmp_pd(_mm256_loadu_pd(&mir.ax[m]), kax, _CMP_EQ_OQ),
                                              _mm256_cmp_pd(_mm256_loadu_pd(&mir.ay[m]), kay, _CMP_EQ_OQ));
        const __m256d scaled = _mm256_and_pd(_mm256_cmp_pd(D2, low, _CMP_GT_OQ), _mm256_cmp_pd(D2, high, _CMP_LT_OQ));
        const __m256d recedes = _mm256_cmp_pd(dpdv, slack, _CMP_GT_OQ);
        const __m256d approaching = _mm256_cmp_pd(dpdv, _mm256_xor_pd(slack, signBit), _CMP_LT_OQ);
        const __m256d misses = _mm256_and_pd(
            _mm256_and_pd(approaching, _mm256_cmp_pd(V2, slowest, _CMP_GT_OQ)),
            _mm256_cmp_pd(X, _mm256_mul_pd(Y, shrink), _CMP_LT_OQ));
        const __m256d missed4 = _mm256_and_pd(_mm256_and_pd(uniform, scaled), _mm256_or_pd(recedes, misses));
        const std::uint64_t bits = static_cast<std::uint64_t>(_mm256_movemask_pd(missed4));
        missed[m >> 6] |= bits << (m & 63);
    }
    return m;
}

// Eight slots at a time, the same operations lane by lane; returns where it
// stopped.
__attribute__((target("avx512f,avx512dq"))) int ScanAvx512(const ScanKey& k, const SlotMirror& mir, int n,
                                                          std::uint64_t* missed) {
    const __m512d kpx = _mm512_set1_pd(k.px), kpy = _mm512_set1_pd(k.py);
    const __m512d kvx = _mm512_set1_pd(k.vx), kvy = _mm512_set1_pd(k.vy);
    const __m512d kax = _mm512_set1_pd(k.ax), kay = _mm512_set1_pd(k.ay), kr = _mm512_set1_pd(k.r);
    const __m512d signBit = _mm512_set1_pd(-0.0);
    const __m512d relative = _mm512_set1_pd(1e-15), tiny = _mm512_set1_pd(1e-200);
    const __m512d low = _mm512_set1_pd(1e-100), high = _mm512_set1_pd(1e100);
    const __m512d slowest = _mm512_set1_pd(1e-150), shrink = _mm512_set1_pd(1.0 - 1e-12);
    int m = 0;
    for (; m + 8 <= n; m += 8) {
        const __m512d dpx = _mm512_sub_pd(_mm512_loadu_pd(&mir.px[m]), kpx);
        const __m512d dpy = _mm512_sub_pd(_mm512_loadu_pd(&mir.py[m]), kpy);
        const __m512d dvx = _mm512_sub_pd(_mm512_loadu_pd(&mir.vx[m]), kvx);
        const __m512d dvy = _mm512_sub_pd(_mm512_loadu_pd(&mir.vy[m]), kvy);
        const __m512d p = _mm512_mul_pd(dpx, dvx), q = _mm512_mul_pd(dpy, dvy);
        const __m512d dpdv = _mm512_add_pd(p, q);
        const __m512d absSum = _mm512_add_pd(_mm512_andnot_pd(signBit, p), _mm512_andnot_pd(signBit, q));
        const __m512d slack = _mm512_add_pd(_mm512_mul_pd(relative, absSum), tiny);
        const __m512d D2 = _mm512_add_pd(_mm512_mul_pd(dpx, dpx), _mm512_mul_pd(dpy, dpy));
        const __m512d V2 = _mm512_add_pd(_mm512_mul_pd(dvx, dvx), _mm512_mul_pd(dvy, dvy));
        const __m512d sumR = _mm512_add_pd(_mm512_loadu_pd(&mir.radius[m]), kr);
        const __m512d X = _mm512_mul_pd(dpdv, dpdv);
        const __m512d Y = _mm512_mul_pd(_mm512_sub_pd(D2, _mm512_mul_pd(sumR, sumR)), V2);
        const __mmask8 uniform = _mm512_cmp_pd_mask(_mm512_loadu_pd(&mir.ax[m]), kax, _CMP_EQ_OQ) &
                                 _mm512_cmp_pd_mask(_mm512_loadu_pd(&mir.ay[m]), kay, _CMP_EQ_OQ);
        const __mmask8 scaled = _mm512_cmp_pd_mask(D2, low, _CMP_GT_OQ) & _mm512_cmp_pd_mask(D2, high, _CMP_LT_OQ);
        const __mmask8 recedes = _mm512_cmp_pd_mask(dpdv, slack, _CMP_GT_OQ);
        const __mmask8 misses = _mm512_cmp_pd_mask(dpdv, _mm512_xor_pd(slack, signBit), _CMP_LT_OQ) &
                                _mm512_cmp_pd_mask(V2, slowest, _CMP_GT_OQ) &
                                _mm512_cmp_pd_mask(X, _mm512_mul_pd(Y, shrink), _CMP_LT_OQ);
        const std::uint64_t bits = static_cast<std::uint8_t>(uniform & scaled & (recedes | misses));
        missed[m >> 6] |= bits << (m & 63);
    }
    return m;
}

// Apart from the mirror, so that the compiler knows the arrays are distinct.
__attribute__((target_clones("avx512f", "avx2", "default")))
void AdvanceArrays(int n, double t, double* __restrict px, double* __restrict py, double* __restrict vx,
                   double* __restrict vy, const double* __restrict ax, const double* __restrict ay) {
    for (int k = 0; k < n; ++k) {
        const double accX = ax[k] * t, accY = ay[k] * t;
        const double halfX = (accX * t) * 0.5, halfY = (accY * t) * 0.5;
        const double dX = vx[k] * t + halfX, dY = vy[k] * t + halfY;
        px[k] = px[k] + dX;
        py[k] = py[k] + dY;
        vx[k] = vx[k] + ax[k] * t;
        vy[k] = vy[k] + ay[k] * t;
    }
}

// The advance eight slots at a time. Most slots share one acceleration (the
// arena's pull), whose terms a * t and a * t * t / 2 are then the same for
// all of them: a block whose accelerations are all `common`, bit for bit,
// takes them from a single computation, with the same result. Returns where
// it stopped.
__attribute__((target("avx512f"))) int AdvanceAvx512(int n, double t, double* __restrict px, double* __restrict py,
                                                     double* __restrict vx, double* __restrict vy,
                                                     const double* __restrict ax, const double* __restrict ay,
                                                     double commonX, double commonY) {
    const double accX = commonX * t, accY = commonY * t;
    const __m512d halfX = _mm512_set1_pd((accX * t) * 0.5), halfY = _mm512_set1_pd((accY * t) * 0.5);
    const __m512d stepX = _mm512_set1_pd(accX), stepY = _mm512_set1_pd(accY);
    std::int64_t bitsX, bitsY;
    std::memcpy(&bitsX, &commonX, sizeof bitsX);
    std::memcpy(&bitsY, &commonY, sizeof bitsY);
    const __m512i commonBitsX = _mm512_set1_epi64(bitsX), commonBitsY = _mm512_set1_epi64(bitsY);
    const __m512d tt = _mm512_set1_pd(t), half = _mm512_set1_pd(0.5);
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m512d aX = _mm512_loadu_pd(&ax[k]), aY = _mm512_loadu_pd(&ay[k]);
        const __m512d vX = _mm512_loadu_pd(&vx[k]), vY = _mm512_loadu_pd(&vy[k]);
        const __mmask8 common = _mm512_cmpeq_epi64_mask(_mm512_castpd_si512(aX), commonBitsX) &
                                _mm512_cmpeq_epi64_mask(_mm512_castpd_si512(aY), commonBitsY);
        __m512d sX = stepX, sY = stepY, hX = halfX, hY = halfY;
        if (common != 0xFF) {
            sX = _mm512_mul_pd(aX, tt);
            sY = _mm512_mul_pd(aY, tt);
            hX = _mm512_mul_pd(_mm512_mul_pd(sX, tt), half);
            hY = _mm512_mul_pd(_mm512_mul_pd(sY, tt), half);
        }
        const __m512d dX = _mm512_add_pd(_mm512_mul_pd(vX, tt), hX);
        const __m512d dY = _mm512_add_pd(_mm512_mul_pd(vY, tt), hY);
        _mm512_storeu_pd(&px[k], _mm512_add_pd(_mm512_loadu_pd(&px[k]), dX));
        _mm512_storeu_pd(&py[k], _mm512_add_pd(_mm512_loadu_pd(&py[k]), dY));
        _mm512_storeu_pd(&vx[k], _mm512_add_pd(vX, sX));
        _mm512_storeu_pd(&vy[k], _mm512_add_pd(vY, sY));
    }
    return k;
}

void Scan(const SlotMirror& mir, int k, int n, std::uint64_t* missed, ScanWidth width) {
    const int words = (n + 63) / 64;
    std::memset(missed, 0, sizeof(std::uint64_t) * words);
    const ScanKey key{mir.px[k], mir.py[k], mir.vx[k], mir.vy[k], mir.ax[k], mir.ay[k], mir.radius[k]};
    // The vector loops run on into the arrays' padding, whose lanes stay in
    // the last word; their bits are cleared below.
    const int padded = static_cast<int>(std::min(mir.px.size(), static_cast<std::size_t>(SlotMirror::Padded(n))));
    int from = 0;
    if (width == ScanWidth::Eight) from = ScanAvx512(key, mir, padded, missed);
    if (width == ScanWidth::Four) from = ScanAvx2(key, mir, padded, missed);
    ScanPortable(key, mir, from, n, missed);
    if (n % 64 != 0) missed[words - 1] &= (std::uint64_t{1} << (n % 64)) - 1;
}

}  // namespace

ScanWidth WidestScan() {
    static const ScanWidth widest = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")
                                        ? ScanWidth::Eight
                                    : __builtin_cpu_supports("avx2") ? ScanWidth::Four
                                                                     : ScanWidth::One;
    return widest;
}

void ScanMisses(const SlotMirror& mir, int k, int n, std::uint64_t* missed) { Scan(mir, k, n, missed, WidestScan()); }

void ScanMissesAs(ScanWidth width, const SlotMirror& mir, int k, int n, std::uint64_t* missed) {
    Scan(mir, k, n, missed, width);
}

void AdvanceMirror(SlotMirror& mir, int n, double t) {
    double *px = mir.px.data(), *py = mir.py.data(), *vx = mir.vx.data(), *vy = mir.vy.data();
    const double *ax = mir.ax.data(), *ay = mir.ay.data();
    static const bool avx512 = __builtin_cpu_supports("avx512f");
    int from = 0;
    // The last slot's acceleration stands for the common one: in the arena
    // it is a ball's.
    if (avx512 && n > 0) from = AdvanceAvx512(n, t, px, py, vx, vy, ax, ay, ax[n - 1], ay[n - 1]);
    AdvanceArrays(n - from, t, px + from, py + from, vx + from, vy + from, ax + from, ay + from);
}
