#pragma once

// The scan of ScanMisses, written once for every width. `Lanes` supplies
// the width, a vector of doubles `V` with its operations, and the mask `M`
// its comparisons give; each width compiles this body in a file of its own,
// with the instruction set it needs (MissScanAvx2.cpp, MissScanAvx512.cpp),
// and one lane at a time in MissScan.cpp. Every width runs the operations
// of UniformPairMisses in the same order, so all decide alike.
//
// Included only by those files: it must use nothing but the lanes and
// plain pointers, so that no shared inline code is compiled with another
// file's instruction set.

#include <cstdint>

namespace missscan {

// Slot k's values, which every pair of the scan shares.
struct Key {
    double px, py, vx, vy, ax, ay, r;
};

// The mirror's arrays, each with at least `n` rounded up to the width values.
struct Arrays {
    const double *px, *py, *vx, *vy, *ax, *ay, *radius;
};

// Marks in `missed` the slots m from `from` on, a whole width at a time,
// whose pair with slot k certainly has no contact ahead: no relative
// acceleration, and the centres either recede along the line of centres or
// approach on a path that misses. Returns where it stopped.
template <class Lanes>
inline int Scan(const Key& k, const Arrays& a, int from, int n, std::uint64_t* missed) {
    using V = typename Lanes::V;
    using M = typename Lanes::M;
    const V kpx = Lanes::Set(k.px), kpy = Lanes::Set(k.py);
    const V kvx = Lanes::Set(k.vx), kvy = Lanes::Set(k.vy);
    const V kax = Lanes::Set(k.ax), kay = Lanes::Set(k.ay), kr = Lanes::Set(k.r);
    const V relative = Lanes::Set(1e-15), tiny = Lanes::Set(1e-200);
    const V low = Lanes::Set(1e-100), high = Lanes::Set(1e100);
    const V slowest = Lanes::Set(1e-150), shrink = Lanes::Set(1.0 - 1e-12);
    int m = from;
    for (; m + Lanes::kWidth <= n; m += Lanes::kWidth) {
        const V dpx = Lanes::Sub(Lanes::Load(a.px + m), kpx), dpy = Lanes::Sub(Lanes::Load(a.py + m), kpy);
        const V dvx = Lanes::Sub(Lanes::Load(a.vx + m), kvx), dvy = Lanes::Sub(Lanes::Load(a.vy + m), kvy);
        const V p = Lanes::Mul(dpx, dvx), q = Lanes::Mul(dpy, dvy);
        const V dpdv = Lanes::Add(p, q);
        const V slack = Lanes::Add(Lanes::Mul(relative, Lanes::Add(Lanes::Abs(p), Lanes::Abs(q))), tiny);
        const V D2 = Lanes::Add(Lanes::Mul(dpx, dpx), Lanes::Mul(dpy, dpy));
        const V V2 = Lanes::Add(Lanes::Mul(dvx, dvx), Lanes::Mul(dvy, dvy));
        const V sumR = Lanes::Add(Lanes::Load(a.radius + m), kr);
        const V X = Lanes::Mul(dpdv, dpdv);
        const V Y = Lanes::Mul(Lanes::Sub(D2, Lanes::Mul(sumR, sumR)), V2);
        // Ordered comparisons: false for NaN, so a slot that is not moderate
        // (NaN acceleration) never looks free of relative acceleration.
        const M uniform = Lanes::And(Lanes::Equal(Lanes::Load(a.ax + m), kax), Lanes::Equal(Lanes::Load(a.ay + m), kay));
        const M scaled = Lanes::And(Lanes::Less(low, D2), Lanes::Less(D2, high));
        const M recedes = Lanes::Less(slack, dpdv);
        const M misses = Lanes::And(Lanes::And(Lanes::Less(dpdv, Lanes::Negate(slack)), Lanes::Less(slowest, V2)),
                                    Lanes::Less(X, Lanes::Mul(Y, shrink)));
        const M found = Lanes::And(Lanes::And(uniform, scaled), Lanes::Or(recedes, misses));
        missed[m >> 6] |= Lanes::Bits(found) << (m & 63);
    }
    return m;
}

// The wide widths, each in its file: Scan from slot 0.
int ScanAvx2(const Key& k, const Arrays& a, int n, std::uint64_t* missed);
int ScanAvx512(const Key& k, const Arrays& a, int n, std::uint64_t* missed);

}  // namespace missscan
