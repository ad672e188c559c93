// The cheap facts the fast Step takes instead of solving a pair: they must
// never contradict ComputeIntercept.

#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "faststep/PairBounds.h"
#include "geometry/Circle.h"
#include "intercept/Intercept.h"
#include "step/AdvanceCircle.h"

namespace {

// A wall of the arena's size below a ball, and the ball near it: resting on
// it, just bounced (at the clearance distance, going up), falling onto it,
// sliding along it, or farther up; the gas's pull of 100 px/s^2, or another.
struct WallAndBall {
    Circle wall{512, 1920, 1260.6537986299013};
    Circle ball{0, 0, 10};

    WallAndBall(std::mt19937_64& random, int kind) {
        std::uniform_real_distribution<double> unit(-1, 1);
        const double x = 512 + 400 * unit(random);
        const double contact = 1260.6537986299013 + 10 + 1;
        // Height of the ball's centre above the clearance distance.
        const double lift[] = {0.0, 1e-9, 0.5, 3.0, 40.0 * (1 + unit(random)), 300.0};
        const double h = lift[kind % 6];
        const double dx = x - 512;
        const double dy = -std::sqrt((contact + h) * (contact + h) - dx * dx);
        ball.motion.pos = Vec2(x, 1920 + dy);
        ball.motion.vel = Vec2(300 * unit(random), 300 * unit(random));
        if (kind % 4 == 1) ball.motion.vel.y = -std::fabs(ball.motion.vel.y);  // going up
        ball.motion.acc = kind % 5 == 2 ? Vec2(30 * unit(random), 500 * unit(random)) : Vec2(0, 100);
    }
};

TEST(PairBoundsTest, NoContactComesBeforeTheLowerBound) {
    std::mt19937_64 random(11);
    int contacts = 0, deferred = 0;
    for (int k = 0; k < 20000; ++k) {
        const WallAndBall pair(random, k);
        const double bound = ContactTimeLowerBound(pair.ball, pair.wall);
        const double t = ComputeIntercept(pair.ball, pair.wall);
        EXPECT_GE(bound, 0.0);
        if (bound > 1.0 / 60) ++deferred;
        if (!(t >= 0)) continue;
        ++contacts;
        EXPECT_LE(bound, t) << "case " << k << " pos (" << pair.ball.motion.pos.x << ", " << pair.ball.motion.pos.y
                            << ") vel (" << pair.ball.motion.vel.x << ", " << pair.ball.motion.vel.y << ")";
    }
    EXPECT_GT(contacts, 1000);
    EXPECT_GT(deferred, 1000);  // a bound of 0 would be sound and useless
}

// A relative acceleration tiny beside the speeds makes the quartic
// ill-conditioned: its roots, spurious ones among them, are what Step must
// reproduce, so no bound may stand before them. The first pair is one the
// whole-step fuzzer found: 905 pixels apart, closing at 21 853 px/s, and a
// root at 0.0117 s where the bound said 0.0207.
TEST(PairBoundsTest, IllConditionedQuarticsAreNotBoundedPastTheirRoots) {
    Circle first(10560.35722923373, 0, 1), second(11469.619898304163, 0, 1);
    first.motion.vel = Vec2(1687949.0824432441, 0);
    second.motion.vel = Vec2(1666095.8750450963, 0);
    second.motion.acc = Vec2(0.00088846683502197266, 0);
    const double t = ComputeIntercept(first, second);
    EXPECT_NEAR(t, 0.0117, 1e-4);  // the circles are still 650 pixels apart then
    EXPECT_LE(ContactTimeLowerBound(first, second), t);

    std::mt19937_64 random(13);
    std::uniform_real_distribution<double> unit(-1, 1);
    int contacts = 0;
    for (int k = 0; k < 20000; ++k) {
        Circle a(2e4 * unit(random), 0, 1 + k % 3), b(0, 0, 1);
        b.motion.pos = a.motion.pos + Vec2(10 + 1000 * std::fabs(unit(random)), 5 * unit(random));
        const double speed = std::pow(10.0, 2 + 4 * std::fabs(unit(random)));
        a.motion.vel = Vec2(speed * unit(random), 0);
        b.motion.vel = a.motion.vel - Vec2(speed * 0.05 * std::fabs(unit(random)), 0);
        b.motion.acc = Vec2(std::pow(10.0, -4 + 3 * std::fabs(unit(random))) * unit(random), 0);
        const double time = ComputeIntercept(a, b);
        if (!(time >= 0)) continue;
        ++contacts;
        EXPECT_LE(ContactTimeLowerBound(a, b), time) << "case " << k;
    }
    EXPECT_GT(contacts, 5000);
}

// A deferred pair that comes due is bounded again from where Step has moved
// its circles by then: that bound, too, must stand before the time solved
// from where they were, shifted pass by pass as Step shifts it.
void ExpectReboundsBeforeTheContact(Circle a, Circle b, std::mt19937_64& random, int& checked, int& useful) {
    double time = ComputeIntercept(a, b);
    if (!(time > 0)) return;
    std::uniform_real_distribution<double> fraction(0.0, 0.25);
    for (int pass = 0; pass < 64; ++pass) {
        const double t = time * fraction(random);
        if (!(t > 0) || !(t < time)) return;
        AdvanceCircle(a, t);
        AdvanceCircle(b, t);
        time -= t;
        const double bound = ContactTimeLowerBound(a, b);
        ++checked;
        if (bound > 1.0 / 60) ++useful;
        ASSERT_LE(bound, time) << "pass " << pass << " pos (" << a.motion.pos.x << ", " << a.motion.pos.y
                               << ") vel (" << a.motion.vel.x << ", " << a.motion.vel.y << ")";
    }
}

TEST(PairBoundsTest, BoundsTakenAgainOnTheWayStayBeforeTheContact) {
    std::mt19937_64 random(17);
    int checked = 0, useful = 0;
    for (int k = 0; k < 20000; ++k) {
        const WallAndBall pair(random, k);
        ExpectReboundsBeforeTheContact(pair.ball, pair.wall, random, checked, useful);
    }
    EXPECT_GT(checked, 20000);
    EXPECT_GT(useful, 5000);

    // Ill-conditioned pairs, as above: they are never bounded at all.
    std::uniform_real_distribution<double> unit(-1, 1);
    for (int k = 0; k < 5000; ++k) {
        Circle a(2e4 * unit(random), 0, 1), b(0, 0, 1);
        b.motion.pos = a.motion.pos + Vec2(10 + 1000 * std::fabs(unit(random)), 5 * unit(random));
        const double speed = std::pow(10.0, 2 + 4 * std::fabs(unit(random)));
        a.motion.vel = Vec2(speed * unit(random), 0);
        b.motion.vel = a.motion.vel - Vec2(speed * 0.05 * std::fabs(unit(random)), 0);
        b.motion.acc = Vec2(std::pow(10.0, -4 + 3 * std::fabs(unit(random))) * unit(random), 0);
        ExpectReboundsBeforeTheContact(a, b, random, checked, useful);
    }
}

// A caller that only asks whether the bound passes `enough` may get a
// shorter bound, never a longer one, and the full bound whenever it does not
// pass `enough`: its answer to the question is the same.
TEST(PairBoundsTest, AShortcutBoundAnswersAsTheFullOne) {
    std::mt19937_64 random(19);
    int passing = 0;
    for (int k = 0; k < 20000; ++k) {
        const WallAndBall pair(random, k);
        const MotionState& ball = pair.ball.motion;
        const MotionState& wall = pair.wall.motion;
        const double full = ContactTimeLowerBound(ball, pair.ball.radius, wall, pair.wall.radius);
        for (const double enough : {1.0 / 600, 1.0 / 60, 0.25}) {
            const double bound = ContactTimeLowerBound(ball, pair.ball.radius, wall, pair.wall.radius, enough);
            EXPECT_LE(bound, full) << "case " << k;
            EXPECT_EQ(bound > enough, full > enough) << "case " << k;
            if (full <= enough) {
                EXPECT_EQ(bound, full) << "case " << k;
            } else {
                ++passing;
            }
        }
    }
    EXPECT_GT(passing, 10000);
}

// Just bounced off the floor at the clearance distance and going up: the
// gap gives no bound, but the pull takes seconds to turn the ball round.
TEST(PairBoundsTest, ARecedingBallJustBouncedIsNotDueForAWhile) {
    Circle wall(512, 1920, 1260.6537986299013);
    Circle ball(512, 1920 - (1260.6537986299013 + 11), 10);
    ball.motion.vel = Vec2(40, -300);
    ball.motion.acc = Vec2(0, 100);
    const double t = ComputeIntercept(ball, wall);
    const double bound = ContactTimeLowerBound(ball, wall);
    EXPECT_GT(t, 5.0);  // about 2 * 300 / 100
    EXPECT_GT(bound, 0.2);
    EXPECT_LE(bound, t);
}

// Ball pairs under one acceleration, many of them heading for each other
// from across the arena, some nearly touching or overlapping: no contact
// before the bound, which defers most of those far apart.
TEST(PairBoundsTest, UniformPairsMeetNoSoonerThanTheBound) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> place(0, 1000), speed(-400, 400), unit(-1, 1);
    int contacts = 0, deferred = 0;
    for (int k = 0; k < 20000; ++k) {
        Circle a(place(random), place(random), 10), b(0, 0, 5 + k % 7);
        const double gap = k % 3 == 0 ? place(random) : std::pow(10.0, 3 * unit(random));
        const double angle = 3.14159 * unit(random);
        const double distance = 10 + b.radius + (k % 11 == 0 ? -0.5 : gap);
        b.motion.pos = a.motion.pos + Vec2(distance * std::cos(angle), distance * std::sin(angle));
        a.motion.vel = Vec2(speed(random), speed(random));
        // Mostly straight at a, give or take a little aim.
        const double aim = k % 4 == 0 ? unit(random) : 0.01 * unit(random);
        const double closing = 400 * std::fabs(unit(random));
        b.motion.vel = a.motion.vel - Vec2(closing * std::cos(angle + aim), closing * std::sin(angle + aim));
        a.motion.acc = b.motion.acc = Vec2(0, 100);
        const double bound = ContactTimeLowerBound(a, b);
        const double t = ComputeIntercept(a, b);
        EXPECT_GE(bound, 0.0);
        if (!(t >= 0)) continue;
        ++contacts;
        if (bound > 1.0 / 60) ++deferred;
        EXPECT_LE(bound, t) << "case " << k;
    }
    EXPECT_GT(contacts, 5000);
    EXPECT_GT(deferred, 1000);
}

// Ball pairs under one acceleration: a proved miss is no contact.
TEST(PairBoundsTest, UniformMissesHaveNoContact) {
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> place(0, 300), speed(-300, 300);
    int proved = 0;
    for (int k = 0; k < 20000; ++k) {
        Circle a(place(random), place(random), 10), b(place(random), place(random), 5 + k % 7);
        a.motion.vel = Vec2(speed(random), speed(random));
        b.motion.vel = k % 9 == 0 ? a.motion.vel : Vec2(speed(random), speed(random));
        a.motion.acc = b.motion.acc = Vec2(0, 100);
        if (!UniformPairMisses(a, b)) continue;
        ++proved;
        EXPECT_LT(ComputeIntercept(a, b), 0) << "case " << k;
    }
    EXPECT_GT(proved, 5000);
}

// The batched bound is the scalar one to the bit, lane by lane, whatever
// path each lane takes: balls and walls near and far, under one pull or
// another, a batch of one to four, and lanes the scalar bound refuses (not
// finite, too large, a negative radius, no relative acceleration, a pull
// too weak for its speed).
TEST(PairBoundsTest, ABatchOfBoundsIsEachPairsOwn) {
    std::mt19937_64 random(23);
    std::uniform_real_distribution<double> unit(-1, 1);
    const auto bits = [](double x) {
        std::uint64_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    int batched = 0, turned = 0;
    for (int k = 0; k < 20000; ++k) {
        const int count = 1 + k % BoundLanes::kWidth;
        BoundLanes lanes;
        MotionState first[BoundLanes::kWidth], second[BoundLanes::kWidth];
        double r1[BoundLanes::kWidth], r2[BoundLanes::kWidth];
        for (int lane = 0; lane < BoundLanes::kWidth; ++lane) {
            WallAndBall pair(random, k + lane);
            Circle& ball = pair.ball;
            switch ((k / 4 + lane) % 13) {
                case 0: ball.motion.acc = pair.wall.motion.acc; break;  // uniform
                case 1: ball.motion.vel.x = NAN; break;
                case 2: ball.motion.pos.y = 2e9; break;
                case 3: ball.radius = -1; break;
                case 4: ball.motion.acc = Vec2(1e-10, 0); break;
                case 5: ball.motion.vel = Vec2(3e5, 1e5); ball.motion.acc = Vec2(0, 1e-3); break;
                case 6: ball.motion.pos = pair.wall.motion.pos + Vec2(0, -600); break;  // inside the wall
                default: break;
            }
            const bool ballFirst = unit(random) > 0;
            first[lane] = ballFirst ? ball.motion : pair.wall.motion;
            second[lane] = ballFirst ? pair.wall.motion : ball.motion;
            r1[lane] = ballFirst ? ball.radius : pair.wall.radius;
            r2[lane] = ballFirst ? pair.wall.radius : ball.radius;
            lanes.fpx[lane] = first[lane].pos.x, lanes.fpy[lane] = first[lane].pos.y;
            lanes.fvx[lane] = first[lane].vel.x, lanes.fvy[lane] = first[lane].vel.y;
            lanes.fax[lane] = first[lane].acc.x, lanes.fay[lane] = first[lane].acc.y, lanes.fr[lane] = r1[lane];
            lanes.spx[lane] = second[lane].pos.x, lanes.spy[lane] = second[lane].pos.y;
            lanes.svx[lane] = second[lane].vel.x, lanes.svy[lane] = second[lane].vel.y;
            lanes.sax[lane] = second[lane].acc.x, lanes.say[lane] = second[lane].acc.y, lanes.sr[lane] = r2[lane];
        }
        const double enough = k % 4 == 0 ? 0.0 : k % 4 == 1 ? 1.0 / 60 : k % 4 == 2 ? 0.25 : 10.0;
        double out[BoundLanes::kWidth];
        ContactTimeLowerBounds(lanes, count, enough, out);
        for (int lane = 0; lane < count; ++lane) {
            const double one = ContactTimeLowerBound(first[lane], r1[lane], second[lane], r2[lane], enough);
            EXPECT_EQ(bits(out[lane]), bits(one))
                << "case " << k << " lane " << lane << ": " << out[lane] << " vs " << one;
            if (one > 0 && one <= enough) ++turned;
            if (one > enough) ++batched;
        }
    }
    EXPECT_GT(batched, 5000);
    EXPECT_GT(turned, 100);  // lanes that took the turning time
}

}  // namespace
