#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "intercept/Intercept.h"
#include "intercept/OnePixelRule.h"

namespace {

struct Body {
    double x, y, vx, vy, ax, ay, r;
};

Circle Make(const Body& b) {
    Circle c(b.x, b.y, b.r);
    c.motion.vel = Vec2(b.vx, b.vy);
    c.motion.acc = Vec2(b.ax, b.ay);
    return c;
}

// Distance in units in the last place of a double.
double Ulps(double got, double want) {
    if (got == want) return 0;
    return std::fabs(got - want) / (std::nextafter(std::fabs(want), INFINITY) - std::fabs(want));
}

TEST(ComputeIntercept, KnownCases) {
    struct Case {
        const char* what;
        Body first, second;
        double expected;
        double maxUlps;  // 0: exact
    };
    const Case cases[] = {
        {"uniform approach", {0, 0, 1, 0, 0, 0, 1}, {10, 0, 0, 0, 0, 0, 1}, 8, 0},
        {"equal accelerations", {0, 0, 1, 0, 0, 100, 1}, {10, 0, 0, 0, 0, 100, 1}, 8, 0},
        // The first circle falls away faster than the second closes in: the
        // acceleration across the line of centres is not ignored.
        {"acceleration across the line of centres", {0, 0, 0, 0, 0, 100, 1}, {10, 0, -1, 0, 0, 0, 1}, -1, 0},
        {"touching and approaching", {0, 0, 1, 0, 0, 0, 1}, {2, 0, 0, 0, 0, 0, 1}, 0, 0},
        {"touching and separating", {0, 0, -1, 0, 0, 0, 1}, {2, 0, 0, 0, 0, 0, 1}, -1, 0},
        {"passing by", {0, 0, 1, 0, 0, 0, 1}, {10, 5, 0, 0, 0, 0, 1}, -1, 0},
        {"coincident, uniform", {3, 3, 1, 0, 0, 0, 1}, {3, 3, -1, 0, 0, 0, 1}, -1, 0},
        {"coincident, accelerating", {3, 3, 1, 0, 5, 0, 1}, {3, 3, -1, 0, 0, 0, 1}, -1, 0},
        {"pulled together from rest", {0, 0, 0, 0, 1, 0, 1}, {10, 0, 0, 0, 0, 0, 1}, std::sqrt(14.0), 4},
        {"moving apart, pulled together", {0, 0, -1, 0, 2, 0, 1}, {10, 0, 0, 0, 0, 0, 1}, (1 + std::sqrt(29.0)) / 2, 4},
        {"moving apart, pushed apart", {0, 0, -1, 0, -2, 0, 1}, {10, 0, 0, 0, 0, 0, 1}, -1, 0},
        {"two real roots, apart", {0, 0, 5, 0, -1, 0, 1}, {10, 0, 0, 0, 0, 0, 1}, 5 - std::sqrt(11.0), 8},
        {"two real roots, overlapping", {0, 0, 1, 0, 1, 0, 1}, {1, 0, 0, 0, 0, 0, 1}, -1, 0},
        {"ball falling onto a wall", {500, 300, 0, 0, 0, 100, 10}, {500, 100410, 0, 0, 0, 0, 100000}, std::sqrt(1.98), 4},
        {"inside the clearance, pushed away", {500, 399.5, 0, 0, 0, -100, 10}, {500, 100410, 0, 0, 0, 0, 100000}, -1, 0},
        {"zero radii meeting", {0, 0, 2, 0, 0, 0, 0}, {10, 0, 0, 0, 0, 0, 0}, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Circle first = Make(c.first), second = Make(c.second);
        const double forward = ComputeIntercept(first, second);
        const double backward = ComputeIntercept(second, first);
        EXPECT_EQ(forward, backward) << "not symmetric";
        if (c.maxUlps == 0) {
            EXPECT_EQ(forward, c.expected);
        } else {
            EXPECT_LE(Ulps(forward, c.expected), c.maxUlps) << forward << " vs " << c.expected;
        }
    }
}

// Sets the test seam for one scope: ComputeIntercept then gives the pick of
// the one-pixel rule everywhere.
struct OnePixelRuleOnly {
    OnePixelRuleOnly() { InterceptTesting::onePixelRuleOnly = true; }
    ~OnePixelRuleOnly() { InterceptTesting::onePixelRuleOnly = false; }
};

// Pairs closer than the clearance distance r1 + r2 + 1 but overlapping by
// less than a pixel. The contact is the first moment at which the pair comes
// back within the clearance or touches (now, when it overlaps and draws
// closer). The one-pixel pick agrees to the bit where it is right and finds no
// contact ahead in the other cases.
TEST(ComputeIntercept, InsideTheClearance) {
    struct Case {
        const char* what;
        Body first, second;
        double expected;
        double maxUlps;
        bool onePixelAgrees;  // else the one-pixel pick is negative
    };
    const double wall = 100000;  // centred at (500, 100410): its top is y = 410
    const Case cases[] = {
        // Radii 1 and 1: touching at 2, the clearance distance is 3.
        {"at the clearance distance, pulled together", {0, 0, 0, 0, 1, 0, 1}, {3, 0, 0, 0, 0, 0, 1}, 0, 0, false},
        {"half a pixel inside, drawing closer", {0, 0, 1, 0, 1, 0, 1}, {2.5, 0, 0, 0, 0, 0, 1}, std::sqrt(2.0) - 1, 4, false},
        {"half a pixel inside, out of the clearance and back", {0, 0, -2, 0, 2, 0, 1}, {2.5, 0, 0, 0, 0, 0, 1},
         1 + std::sqrt(0.5), 4, true},
        // Left exactly at touching by a contact there: the one-pixel rule for
        // two real roots takes touching for overlapping.
        {"touching, moving apart, back within the clearance", {0, 0, -1, 0, 2, 0, 1}, {2, 0, 0, 0, 0, 0, 1}, 1, 4, false},
        {"touching, moving apart, out of the clearance and back", {0, 0, -3, 0, 2, 0, 1}, {2, 0, 0, 0, 0, 0, 1},
         (3 + std::sqrt(5.0)) / 2, 4, true},
        {"overlapping by 0.1, drawing closer", {0, 0, 1, 0, 1, 0, 1}, {1.9, 0, 0, 0, 0, 0, 1}, 0, 0, false},
        {"overlapping by 0.1, apart and back", {0, 0, -1, 0, 2, 0, 1}, {1.9, 0, 0, 0, 0, 0, 1}, (1 + std::sqrt(0.6)) / 2, 4,
         false},
        {"overlapping by 0.1, pulled back before coming apart", {0, 0, -0.1, 0, 2, 0, 1}, {1.9, 0, 0, 0, 0, 0, 1}, 0.1, 64,
         false},
        // Balls launched on top of each other still pass through each other.
        {"overlapping by a pixel, drawing closer", {0, 0, 1, 0, 1, 0, 1}, {1, 0, 0, 0, 0, 0, 1}, -1, 0, true},
        // A ball of radius 10 over a wall, falling at 100 px/s^2.
        {"half a pixel over a wall, at rest", {500, 399.5, 0, 0, 0, 100, 10}, {500, 100410, 0, 0, 0, 0, wall}, 0.1, 64, false},
        {"half a pixel over a wall, rising out of the clearance", {500, 399.5, 0, -20, 0, 100, 10},
         {500, 100410, 0, 0, 0, 0, wall}, (20 + std::sqrt(300.0)) / 100, 64, true},
        {"touching a wall, rising", {500, 400, 0, -5, 0, 100, 10}, {500, 100410, 0, 0, 0, 0, wall}, 0.1, 64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Circle first = Make(c.first), second = Make(c.second);
        const double forward = ComputeIntercept(first, second);
        EXPECT_EQ(ComputeIntercept(second, first), forward) << "not symmetric";
        if (c.maxUlps == 0) {
            EXPECT_EQ(forward, c.expected);
        } else {
            EXPECT_LE(Ulps(forward, c.expected), c.maxUlps) << forward << " vs " << c.expected;
        }
        OnePixelRuleOnly onePixelOnly;
        const double pick = ComputeIntercept(first, second);
        if (c.onePixelAgrees) {
            EXPECT_EQ(pick, forward);
        } else {
            EXPECT_LT(pick, 0) << "the one-pixel pick finds this contact";
        }
    }
}

TEST(ComputeIntercept, NaNVelocityIsNoContact) {
    // A NaN velocity with an = 0 takes the quadratic model, whose comparisons
    // all fail on NaN and end in "no contact".
    Circle first = Make({0, 0, 1, 0, 0, 0, 1});
    first.motion.vel.x = std::numeric_limits<double>::quiet_NaN();
    Circle second = Make({10, 0, 0, 0, 0, 1, 1});  // an = 0 with a finite velocity
    EXPECT_EQ(ComputeIntercept(first, second), -1.0);  // vn is NaN: not approaching
}

TEST(ComputeInterceptDeathTest, NaNAccelerationTripsTheAssertion) {
    Circle first = Make({0, 0, 0, 0, 0, 0, 1});
    first.motion.acc.x = std::numeric_limits<double>::quiet_NaN();
    const Circle second = Make({10, 0, 0, 0, 0, 0, 1});
    EXPECT_DEATH(ComputeIntercept(first, second), "Intercept\\.cpp.*ACCSQ > 0\\.0");
}

// Finite input that once reached the assertion "ACCSQ > 0.0" (found by a
// fuzzer): squares of tiny differences underflow to 0.
TEST(ComputeIntercept, FiniteInputNeverReachesTheAssertion) {
    struct Case {
        const char* what;
        Body first, second;
        double expected;
    };
    const Case cases[] = {
        // Relative acceleration (0, 2.5e-198): not zero, but its square is.
        {"coincident centres, tiny relative acceleration",
         {300, 200, 0, 0, -1872, 2.5e-198, 10}, {300, 200, 0, 0, -1872, 3.2e-314, 50}, -1},
        {"coincident centres, tiny relative acceleration, moving",
         {300, 200, 5, 0, -1872, 2.5e-198, 10}, {300, 200, -5, 0, -1872, 3.2e-314, 50}, -1},
        // Centres 1.2e-317 apart square to 0: coincident, not a NaN direction.
        {"equal accelerations, centres a subnormal apart",
         {0, 0, 0, 0, 1472, 1472, 10}, {1.1e-321, -1.2e-317, 0, 0, 1472, 1472, 10}, -1},
        {"equal accelerations, centres a subnormal apart, moving",
         {0, 0, 3, -4, 1472, 1472, 10}, {1.1e-321, -1.2e-317, 0, 0, 1472, 1472, 10}, -1},
        // The acceleration along the line of centres is not 0 but its square
        // underflows: uniform motion, contact at touching after 8 s.
        {"tiny acceleration along the line of centres",
         {0, 0, 1, 0, 1e-160, 0, 1}, {10, 0, 0, 0, 0, 0, 1}, 8},
        // Centres so far apart that their difference overflows.
        {"centres an overflowing distance apart",
         {-1.7e308, 0, 0, 0, 0, 100, 10}, {1.7e308, 0, 0, 0, 0, 100, 10}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Circle first = Make(c.first), second = Make(c.second);
        EXPECT_EQ(ComputeIntercept(first, second), c.expected);
        EXPECT_EQ(ComputeIntercept(second, first), c.expected);
    }
}

// Independent check: the relative motion is evaluated directly in long double
// (not through the solver) and sampled densely up to the returned time.
long double DistanceAt(const Circle& a, const Circle& b, long double t) {
    const MotionState& p = a.motion;
    const MotionState& q = b.motion;
    auto at = [t](double x, double v, double acc) {
        return (long double)x + (long double)v * t + 0.5L * (long double)acc * t * t;
    };
    const long double dx = at(q.pos.x, q.vel.x, q.acc.x) - at(p.pos.x, p.vel.x, p.acc.x);
    const long double dy = at(q.pos.y, q.vel.y, q.acc.y) - at(p.pos.y, p.vel.y, p.acc.y);
    return sqrtl(dx * dx + dy * dy);
}

TEST(ComputeIntercept, BallLaunchedLevelWithAWallCentreMeetsTheWall) {
    // At launch the acceleration is perpendicular to the line of centres;
    // the path still bends into the left wall after about 2.77 s.
    const Circle ball = Make({512, 384, -173, 242, 0, -100, 10});
    const Circle wall = Make({-1536, 384, 0, 0, 0, 0, 1583.2725602371816});
    const double t = ComputeIntercept(ball, wall);
    ASSERT_GT(t, 2.5);
    ASSERT_LT(t, 3.0);
    EXPECT_NEAR((double)DistanceAt(ball, wall, t), 1583.2725602371816 + 10 + 1, 1e-9);
    EXPECT_EQ(ComputeIntercept(wall, ball), t);
}

TEST(ComputeIntercept, ContactDistanceAndNoEarlierContactOnRandomPairs) {
    std::mt19937_64 rng(20261215);
    std::uniform_real_distribution<double> pos(-3000, 3000), speed(-1000, 1000), acc(-200, 200), unit(0, 1);
    const double radii[] = {10, 50, 60, 1583.2725602371816, 1260.6537986299013};
    int contacts = 0;
    long double worstContactError = 0;
    for (int n = 0; n < 4000; ++n) {
        Body a{pos(rng), pos(rng), speed(rng), speed(rng), acc(rng), acc(rng), radii[rng() % 5]};
        Body b{pos(rng), pos(rng), speed(rng), speed(rng), acc(rng), acc(rng), radii[rng() % 3]};
        if (n % 4 == 0) { b.ax = a.ax; b.ay = a.ay; }      // equal accelerations: quadratic model
        if (n % 4 == 1) { b.x = a.x + (a.r + b.r) * 1.5; b.y = a.y; }  // close by
        const Circle first = Make(a), second = Make(b);
        const double t = ComputeIntercept(first, second);
        if (t < 0) continue;
        ++contacts;
        const Vec2 dp = second.motion.pos - first.motion.pos;
        const Vec2 da = second.motion.acc - first.motion.acc;
        Vec2 n2 = -dp;
        n2.Normalize();
        const bool quadratic = Dot(n2, da) == 0.0 && da.x == 0.0 && da.y == 0.0;
        const long double contact = (long double)first.radius + second.radius + (quadratic ? 0 : 1);

        // The distance at t is the contact distance within one part in 1e9.
        // Reached: about 5e-12. The error comes from t being rounded to a
        // double and from coefficients built from doubles of positions up to
        // 6000 apart, whose squares carry relative errors near 1e-16 that the
        // subtraction of the squared contact distance magnifies.
        const long double error = fabsl(DistanceAt(first, second, t) - contact);
        const long double tolerance = 1e-9L * contact;
        EXPECT_LE(error, tolerance) << "pair " << n << " t=" << t;
        worstContactError = std::max(worstContactError, error / contact);

        // Apart at time 0 (by the model's contact distance): never closer before t.
        if (DistanceAt(first, second, 0) > contact) {
            const int samples = 2000;
            for (int s = 0; s < samples; ++s) {
                const long double ts = t * (long double)s / samples;
                ASSERT_GE(DistanceAt(first, second, ts), contact - tolerance) << "pair " << n << " at " << (double)ts << " of " << t;
            }
        }
    }
    EXPECT_GT(contacts, 200);
    std::printf("contacts %d, worst relative contact error %.3Le\n", contacts, worstContactError);
}


// Random pairs started between a pixel of overlap and the clearance distance,
// checked against the motion itself: a contact lies at touching, at the
// clearance distance while closing in, or now for an overlapping pair that
// draws closer, and nothing touches before it; "no contact" means the pair
// neither touches nor comes back within the clearance for a long while.
TEST(ComputeIntercept, InsideTheClearanceAgainstTheMotion) {
    std::mt19937_64 rng(20261216);
    std::uniform_real_distribution<double> unit(0, 1), speed(-300, 300), acc(-200, 200), angle(0, 6.283185307179586);
    const double radii[] = {10, 50, 60, 1260.6537986299013};
    int contacts = 0, none = 0;
    for (int n = 0; n < 3000; ++n) {
        Body a{512, 384, speed(rng), speed(rng), acc(rng), acc(rng), radii[rng() % 4]};
        Body b{0, 0, speed(rng), speed(rng), acc(rng), acc(rng), radii[rng() % 3]};
        if (n % 3 == 0) { a.vx = a.vy = 0; }  // slow pairs: hops that stay inside
        if (n % 3 == 1) { b.vx = b.vy = 0; a.vx *= 0.01; a.vy *= 0.01; }
        const double sumR = a.r + b.r;
        const double gap = -0.99 + 1.98 * unit(rng);  // in (-1, 1) pixel
        const double theta = angle(rng);
        b.x = a.x + (sumR + gap) * std::cos(theta);
        b.y = a.y + (sumR + gap) * std::sin(theta);
        const Circle first = Make(a), second = Make(b);
        const double t = ComputeIntercept(first, second);
        ASSERT_EQ(ComputeIntercept(second, first), t) << "pair " << n;

        const long double tolerance = 1e-9L * sumR;
        const long double start = DistanceAt(first, second, 0);
        if (start < sumR && DistanceAt(first, second, 1e-6L) < start) {
            EXPECT_EQ(t, 0) << "pair " << n << ": overlapping and drawing closer";
            continue;
        }
        // Never overlapping (or deeper than at the start) before the contact,
        // or within the horizon when there is none.
        const long double floor = std::min<long double>(sumR, start) - tolerance;
        const long double end = t >= 0 ? t : 20;
        const int samples = 4000;
        bool outside = false;  // left the clearance on the way
        for (int s = 1; s < samples; ++s) {
            const long double d = DistanceAt(first, second, end * s / samples);
            ASSERT_GE(d, floor) << "pair " << n << " closer than allowed at " << (double)(end * s / samples) << " of " << t;
            if (d > sumR + 1 + tolerance) outside = true;
            if (t < 0 && outside) {
                ASSERT_GT(d, sumR + 1 - tolerance) << "pair " << n << " back within the clearance without a contact";
            }
        }
        if (t < 0) {
            ++none;
            continue;
        }
        ++contacts;
        if (t == 0) continue;
        const long double d = DistanceAt(first, second, t);
        const bool atTouch = fabsl(d - sumR) <= tolerance;
        const bool atClearance = fabsl(d - (sumR + 1)) <= tolerance;
        EXPECT_TRUE(atTouch || (atClearance && outside) || (start < sumR && fabsl(d - start) <= tolerance))
            << "pair " << n << " t=" << t << " distance " << (double)d;
        EXPECT_LT(DistanceAt(first, second, t * (1 + 1e-6L)), d) << "pair " << n << " not closing in at the contact";
    }
    EXPECT_GT(contacts, 500);
    EXPECT_GT(none, 500);
}

}  // namespace
