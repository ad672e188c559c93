#include "faststep/SlotMirror.h"

#include <cstring>

#include <immintrin.h>

namespace {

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

}  // namespace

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
