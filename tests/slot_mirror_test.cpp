// The fast Step's kernels over plain arrays: the scan that proves pairs
// contact-free, in its vector and portable forms, and the advance.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "SameBits.h"
#include "faststep/MissScan.h"
#include "faststep/SlotMirror.h"
#include "geometry/Circle.h"
#include "intercept/Intercept.h"
#include "step/AdvanceCircle.h"

namespace {

// Circles of a crowded box, a few with other accelerations, some touching,
// some at rest relative to a neighbour, and a slot that is not moderate.
struct Crowd {
    std::vector<Circle> circles;
    SlotMirror mirror;

    explicit Crowd(unsigned seed, int n) {
        std::mt19937_64 random(seed);
        std::uniform_real_distribution<double> place(0, 600), speed(-300, 300), size(1, 20);
        for (int k = 0; k < n; ++k) {
            Circle c(place(random), place(random), size(random));
            c.motion.vel = Vec2(speed(random), speed(random));
            c.motion.acc = k % 7 == 3 ? Vec2(5, 7) : Vec2(0, -100);
            if (k % 11 == 5) {  // touching the one before, at rest relative to it
                const Circle& before = circles.back();
                c.motion.pos = before.motion.pos + Vec2(before.radius + c.radius, 0);
                c.motion.vel = before.motion.vel;
                c.motion.acc = before.motion.acc;
            }
            if (k % 13 == 8) c.motion.vel = circles.back().motion.vel;  // same velocity, apart
            circles.push_back(c);
        }
        for (auto* v : {&mirror.px, &mirror.py, &mirror.vx, &mirror.vy, &mirror.ax, &mirror.ay, &mirror.radius}) {
            v->resize(n);
        }
        mirror.moderate.assign(n, 1);
        for (int k = 0; k < n; ++k) {
            const MotionState& m = circles[k].motion;
            mirror.px[k] = m.pos.x;
            mirror.py[k] = m.pos.y;
            mirror.vx[k] = m.vel.x;
            mirror.vy[k] = m.vel.y;
            mirror.ax[k] = m.acc.x;
            mirror.ay[k] = m.acc.y;
            mirror.radius[k] = circles[k].radius;
        }
        mirror.ax[n / 2] = mirror.ay[n / 2] = NAN;  // not moderate
        mirror.moderate[n / 2] = 0;
    }
};

std::vector<std::uint64_t> Scanned(const SlotMirror& mir, int k, int n, ScanWidth width) {
    std::vector<std::uint64_t> bits((n + 63) / 64, ~std::uint64_t{0});  // must all be rewritten
    ScanMissesAs(width, mir, k, n, bits.data());
    return bits;
}

std::vector<std::uint64_t> Scanned(const SlotMirror& mir, int k, int n) {
    std::vector<std::uint64_t> bits((n + 63) / 64, ~std::uint64_t{0});
    ScanMisses(mir, k, n, bits.data());
    return bits;
}

bool Bit(const std::vector<std::uint64_t>& bits, int m) { return (bits[m / 64] >> (m % 64)) & 1; }

// Every width this processor runs decides as the portable form does.
TEST(ScanMissesTest, VectorAndPortableFormsDecideAlike) {
    std::vector<ScanWidth> widths{ScanWidth::One};
    if (WidestScan() != ScanWidth::One) widths.push_back(ScanWidth::Four);
    if (WidestScan() == ScanWidth::Eight) widths.push_back(ScanWidth::Eight);
    for (const int n : {1, 5, 7, 63, 64, 65, 203}) {
        const Crowd crowd(1000 + n, n);
        for (int k = 0; k < n; ++k) {
            if (!crowd.mirror.moderate[k]) continue;
            const std::vector<std::uint64_t> portable = Scanned(crowd.mirror, k, n, ScanWidth::One);
            for (const ScanWidth width : widths) {
                EXPECT_EQ(Scanned(crowd.mirror, k, n, width), portable)
                    << "n " << n << " k " << k << " width " << static_cast<int>(width);
            }
            EXPECT_EQ(Scanned(crowd.mirror, k, n), portable);
        }
    }
}

// The vector loops run on into the arrays' padding: whatever the lanes past
// the last slot hold, even circles the scan would settle, no bit is set for
// them, and the slots' own bits are those of arrays without padding.
TEST(ScanMissesTest, PaddingLanesLeaveNoBits) {
    for (const int n : {5, 13, 58, 203}) {
        const Crowd crowd(2000 + n, n);
        SlotMirror padded = crowd.mirror;
        for (auto* v : {&padded.px, &padded.py, &padded.vx, &padded.vy, &padded.ax, &padded.ay, &padded.radius}) {
            v->resize(SlotMirror::Padded(n));
        }
        for (int m = n; m < SlotMirror::Padded(n); ++m) {
            // Far off and receding from everything, with the common pull.
            padded.px[m] = 1e6 + m;
            padded.py[m] = 1e6;
            padded.vx[m] = 1e3;
            padded.vy[m] = 1e3;
            padded.ax[m] = 0;
            padded.ay[m] = -100;
            padded.radius[m] = 1;
        }
        for (int k = 0; k < n; ++k) {
            if (!crowd.mirror.moderate[k]) continue;
            const std::vector<std::uint64_t> bits = Scanned(padded, k, n);
            EXPECT_EQ(bits, Scanned(crowd.mirror, k, n)) << "n " << n << " k " << k;
            if (n % 64 != 0) {
                EXPECT_EQ(bits.back() >> (n % 64), 0u) << "n " << n << " k " << k;
            }
        }
    }
}

// Every pair the scan settles has no contact ahead by ComputeIntercept, and
// the scan settles most pairs (a scan that settles nothing would be sound
// and useless), never one with the slot that is not moderate, and no bit
// beyond the last slot.
TEST(ScanMissesTest, ProvedPairsHaveNoContactAhead) {
    const int n = 203;
    const Crowd crowd(7, n);
    int settled = 0, pairs = 0;
    for (int k = 0; k < n; ++k) {
        if (!crowd.mirror.moderate[k]) continue;
        const std::vector<std::uint64_t> bits = Scanned(crowd.mirror, k, n);
        EXPECT_EQ(bits.back() >> (n % 64), 0u);
        EXPECT_FALSE(Bit(bits, n / 2));
        for (int m = 0; m < n; ++m) {
            if (m == k) continue;
            ++pairs;
            if (!Bit(bits, m)) continue;
            ++settled;
            EXPECT_LT(ComputeIntercept(crowd.circles[k], crowd.circles[m]), 0) << k << " " << m;
            EXPECT_LT(ComputeIntercept(crowd.circles[m], crowd.circles[k]), 0) << m << " " << k;
        }
    }
    EXPECT_GT(settled, pairs / 2);
}

TEST(AdvanceMirrorTest, MovesEachSlotAsAdvanceCircleDoes) {
    const int n = 37;
    Crowd crowd(3, n);
    crowd.circles[4].motion.pos = Vec2(-0.0, 1e300);  // signed zero and overflow
    crowd.circles[4].motion.vel = Vec2(0.0, 1e300);
    crowd.mirror.px[4] = -0.0;
    crowd.mirror.py[4] = 1e300;
    crowd.mirror.vx[4] = 0.0;
    crowd.mirror.vy[4] = 1e300;
    for (const double t : {1.0 / 60, 3.1e-7, 0.0, 2.5}) {
        AdvanceMirror(crowd.mirror, n, t);
        for (int k = 0; k < n; ++k) {
            if (k == n / 2) continue;  // not moderate: its values are nobody's
            Circle& c = crowd.circles[k];
            AdvanceCircle(c, t);
            EXPECT_TRUE(SameBits(crowd.mirror.px[k], c.motion.pos.x) && SameBits(crowd.mirror.py[k], c.motion.pos.y) &&
                        SameBits(crowd.mirror.vx[k], c.motion.vel.x) && SameBits(crowd.mirror.vy[k], c.motion.vel.y))
                << "slot " << k << " t " << t;
        }
    }
}

// Whole blocks of slots sharing the last slot's acceleration take its terms
// from one computation; a slot whose acceleration only compares equal to it
// (a zero of the other sign) must still move as its own.
TEST(AdvanceMirrorTest, SlotsSharingAnAccelerationMoveAsEachOwn) {
    const int n = 70;
    Crowd crowd(5, n);
    for (int k = 0; k < n; ++k) {
        Circle& c = crowd.circles[k];
        c.motion.acc = k == 9 ? Vec2(-0.0, -100) : k == 50 ? Vec2(0.0, 3) : Vec2(0.0, -100);
        if (k == 9) {
            c.motion.pos.x = -0.0;
            c.motion.vel.x = -0.0;
        }
        crowd.mirror.px[k] = c.motion.pos.x;
        crowd.mirror.vx[k] = c.motion.vel.x;
        crowd.mirror.ax[k] = c.motion.acc.x;
        crowd.mirror.ay[k] = c.motion.acc.y;
    }
    for (const double t : {1.0 / 60, 3.1e-7, 0.0, 2.5}) {
        AdvanceMirror(crowd.mirror, n, t);
        for (int k = 0; k < n; ++k) {
            Circle& c = crowd.circles[k];
            AdvanceCircle(c, t);
            EXPECT_TRUE(SameBits(crowd.mirror.px[k], c.motion.pos.x) && SameBits(crowd.mirror.py[k], c.motion.pos.y) &&
                        SameBits(crowd.mirror.vx[k], c.motion.vel.x) && SameBits(crowd.mirror.vy[k], c.motion.vel.y))
                << "slot " << k << " t " << t;
        }
    }
}

}  // namespace
