/*
 * Fills a bitmap of the slots whose pair with slot k has no contact ahead, at the widest vector
 * width the processor runs or at one the caller names. Both ways lead to one local routine: a wide
 * scan takes whole groups from slot 0, then the one-lane scan goes on from where it stopped.
 */
#include "faststep/MissScan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "faststep/MissScanLanes.h"

namespace {

// One lane: the portable scan, and the slots past the wide ones.
struct OneLane {
    static constexpr int kWidth = 1;
    using V = double;
    using M = bool;
    static V Set(double x) { return x; }
    static V Load(const double* p) { return *p; }
    static V Add(V x, V y) { return x + y; }
    static V Sub(V x, V y) { return x - y; }
    static V Mul(V x, V y) { return x * y; }
    static V Abs(V x) { return std::fabs(x); }
    static V Negate(V x) { return -x; }
    static M Less(V x, V y) { return x < y; }
    static M Equal(V x, V y) { return x == y; }
    static M And(M x, M y) { return x & y; }
    static M Or(M x, M y) { return x | y; }
    static std::uint64_t Bits(M x) { return x ? 1 : 0; }
};

void Scan(const SlotMirror& mir, int k, int n, std::uint64_t* missed, ScanWidth width) {
    const int words = (n + 63) / 64;
    // The lanes only OR their bits in, so stale marks would survive without this.
    std::memset(missed, 0, sizeof(std::uint64_t) * words);
    // Slot k never marks itself: its distance to itself is 0, below the scan's lower limit.
    const missscan::Key key{mir.px[k], mir.py[k], mir.vx[k], mir.vy[k], mir.ax[k], mir.ay[k], mir.radius[k]};
    const missscan::Arrays arrays{mir.px.data(), mir.py.data(), mir.vx.data(), mir.vy.data(),
                                  mir.ax.data(), mir.ay.data(), mir.radius.data()};
    // The vector loops run on into the arrays' padding, whose lanes stay in
    // the last word; their bits are cleared below.
    const int padded = static_cast<int>(std::min(mir.px.size(), static_cast<std::size_t>(SlotMirror::Padded(n))));
    int from = 0;
    if (width == ScanWidth::Eight) from = missscan::ScanAvx512(key, arrays, padded, missed);
    if (width == ScanWidth::Four) from = missscan::ScanAvx2(key, arrays, padded, missed);
    // Does nothing if the wide scan already reached n, and everything at width One.
    missscan::Scan<OneLane>(key, arrays, from, n, missed);
    // For n = 70 the mask is 63, keeping slots 64 to 69. At a multiple of 64 it would be 0 and
    // wipe a full word.
    if (n % 64 != 0) missed[words - 1] &= (std::uint64_t{1} << (n % 64)) - 1;
}

}  // namespace

ScanWidth WidestScan() {
    // The eight-lane Abs and Negate need avx512dq besides avx512f.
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
