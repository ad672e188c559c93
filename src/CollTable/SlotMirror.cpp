/*
 * Runs a pair test and the motion step over parallel arrays, one per quantity, in loops without
 * branches. ScanMisses marks which of the first n slots surely do not meet slot k, and
 * AdvanceMirror moves the first n slots on by t.
 */
#include "CollTable/SlotMirror.h"

#include <cmath>

// The reasoning of UniformPairMisses, on the mirror, in a form the compiler
// runs on several pairs at a time (this file is built with -O3 for it), and
// for AVX2 too where the processor has it.
__attribute__((target_clones("avx2", "default")))
void ScanMisses(const SlotMirror& mir, int k, int n, std::uint8_t* __restrict missed) {
    const double px = mir.px[k], py = mir.py[k], vx = mir.vx[k], vy = mir.vy[k];
    const double ax = mir.ax[k], ay = mir.ay[k], r = mir.radius[k];
    const double* __restrict mpx = mir.px.data();
    const double* __restrict mpy = mir.py.data();
    const double* __restrict mvx = mir.vx.data();
    const double* __restrict mvy = mir.vy.data();
    const double* __restrict max = mir.ax.data();
    const double* __restrict may = mir.ay.data();
    const double* __restrict mr = mir.radius.data();
    const std::uint8_t* __restrict plain = mir.plain.data();
    for (int m = 0; m < n; ++m) {
        const double dpx = mpx[m] - px, dpy = mpy[m] - py;
        const double dvx = mvx[m] - vx, dvy = mvy[m] - vy;
        const double p = dpx * dvx, q = dpy * dvy;
        const double dpdv = p + q;
        // An allowance for rounding in p + q: the sign of dpdv is believed only beyond it.
        const double slack = 1e-15 * (std::fabs(p) + std::fabs(q)) + 1e-200;
        const double D2 = dpx * dpx + dpy * dpy;
        const double V2 = dvx * dvx + dvy * dvy;
        const double sumR = mr[m] + r;
        const double X = dpdv * dpdv;
        const double Y = (D2 - sumR * sumR) * V2;
        const bool uniform = (max[m] == ax) & (may[m] == ay) & (plain[m] != 0);
        const bool scaled = (D2 > 1e-100) & (D2 < 1e100);
        const bool recedes = dpdv > slack;
        // Approaching, yet the contact quadratic has no real root. With dp (10, 0), dv (-1, 1) and
        // sumR 5, X is 100 and Y is 75 * 2 = 150, so the pair misses.
        const bool misses = (dpdv < -slack) & (V2 > 1e-150) & (X < Y * (1.0 - 1e-12));
        // 0 means undecided, not a hit. Slot k against itself has D2 = 0, fails scaled and gets 0.
        missed[m] = uniform & scaled & (recedes | misses);
    }
}

__attribute__((target_clones("avx2", "default")))
void AdvanceMirror(SlotMirror& mir, int n, double t) {
    double* __restrict px = mir.px.data();
    double* __restrict py = mir.py.data();
    double* __restrict vx = mir.vx.data();
    double* __restrict vy = mir.vy.data();
    const double* __restrict ax = mir.ax.data();
    const double* __restrict ay = mir.ay.data();
    for (int k = 0; k < n; ++k) {
        const double accX = ax[k] * t, accY = ay[k] * t;
        const double halfX = (accX * t) * 0.5, halfY = (accY * t) * 0.5;
        // Uses the velocity from before the step, so it must precede the updates of vx and vy. The
        // operations follow the order of Advance in Step.cpp, as regrouping them could round
        // differently.
        const double dX = vx[k] * t + halfX, dY = vy[k] * t + halfY;
        px[k] = px[k] + dX;
        py[k] = py[k] + dY;
        vx[k] = vx[k] + ax[k] * t;
        vy[k] = vy[k] + ay[k] * t;
    }
}
