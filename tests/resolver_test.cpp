/*
 * Checks what ResolveCollision does to a pair of circles, against velocities and positions worked
 * out by hand and, for random pairs, against the conservation laws. Apart from the massless pair,
 * the circles live in a Fixture, which enters them in a collision table and clears its dirty
 * flags, so that flags found later come from the response. Resolve runs the response once and
 * returns the text it printed; the tests then read the circles through a and b. The response also
 * depends on the global restitution, which one test changes and has to put back.
 */
#include <cmath>
#include <cstdio>
#include <deque>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "Printed.h"
#include "resolver/Resolver.h"
#include "table/CollTable.h"

namespace {

struct Body {
    double x, y, vx, vy, r;
    bool fixed;
};

// Two circles a (slot 1) and b (slot 2) with a bystander in slot 0, so that
// the test sees which pairs a response marks.
struct Fixture {
    // A deque, because a, b and the table point at its elements: emplace_back leaves those
    // addresses valid, where a growing vector would move the circles.
    std::deque<Circle> circles;
    CollTable table;
    Circle* a;
    Circle* b;

    Fixture(const Body& first, const Body& second) {
        // The order gives the slots: the bystander is created first and the loop registers in the
        // same order. The refresh has to come last, after the registrations.
        table.Reset(3);
        circles.emplace_back(1000, 1000, 1);
        a = Make(first);
        b = Make(second);
        for (Circle& c : circles) table.AddCircle(&c);
        table.RefreshDirtyPairs();  // all clean
    }
    Circle* Make(const Body& body) {
        circles.emplace_back(body.x, body.y, body.r);
        Circle* c = &circles.back();
        c->motion.vel = Vec2(body.vx, body.vy);
        c->fixed = body.fixed;
        return c;
    }
    // The tests pass the larger slot first, as in (2, 1).
    bool Dirty(int i, int j) const { return table.ctable[table.PairIndex(i, j)].dirty; }

    std::string Resolve() {
        return Printed([this] { ResolveCollision(*a, *b); });
    }
};

TEST(ResolveCollision, Cases) {
    // Masses are pi * r^2 for radii 1 and 100, so k = (1 - 10000) / (1 + 10000), about -0.9998. A
    // fixed circle thus counts with its finite mass: a normal speed of 3 comes back as about
    // -2.9994, not -3.
    const double m = M_PI * 1 * 1, M = M_PI * 100 * 100;
    const double k = (m - M) / (m + M);
    struct Case {
        const char* what;
        Body a, b;
        Vec2 velA, velB, posA, posB;
        bool message;
    };
    // In the push-out case the centres are 100 apart and the radii add up to 101, so the free
    // circle moves to 102, one unit of clearance, which is y = -2. Coincident centres give no
    // normal: the message still appears, but nothing moves or turns. Two fixed circles overlap
    // silently.
    const Case cases[] = {
        {"both fixed", {0, 0, 1, 0, 1, true}, {1, 0, -1, 0, 1, true},
         Vec2(1, 0), Vec2(-1, 0), Vec2(0, 0), Vec2(1, 0), false},
        {"equal masses head-on", {0, 0, 1, 0, 1, false}, {2, 0, -1, 0, 1, false},
         Vec2(-1, 0), Vec2(1, 0), Vec2(0, 0), Vec2(2, 0), false},
        {"equal masses moving apart turn back", {0, 0, -1, 0, 1, false}, {2, 0, 1, 0, 1, false},
         Vec2(1, 0), Vec2(-1, 0), Vec2(0, 0), Vec2(2, 0), false},
        {"free against fixed keeps the tangential part", {0, 0, 3, 5, 1, false}, {101, 0, 0, 0, 100, true},
         Vec2(k * 3, 5), Vec2(0, 0), Vec2(0, 0), Vec2(101, 0), false},
        {"fixed first, free second", {101, 0, 0, 0, 100, true}, {0, 0, 3, 5, 1, false},
         Vec2(0, 0), Vec2(k * 3, 5), Vec2(101, 0), Vec2(0, 0), false},
        {"free circles overlapping stay put", {0, 0, 1, 0, 1, false}, {1, 0, -1, 0, 1, false},
         Vec2(-1, 0), Vec2(1, 0), Vec2(0, 0), Vec2(1, 0), true},
        {"free pushed out of a fixed circle", {0, 0, 0, 0, 1, false}, {0, 100, 0, 0, 100, true},
         Vec2(0, 0), Vec2(0, 0), Vec2(0, -2), Vec2(0, 100), true},
        {"coincident centres", {5, 5, 1, 2, 1, false}, {5, 5, 3, 4, 1, true},
         Vec2(1, 2), Vec2(3, 4), Vec2(5, 5), Vec2(5, 5), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(c.a, c.b);
        const std::string out = f.Resolve();
        // The message ends without a line break, so the comparison has none either.
        EXPECT_EQ(out, c.message ? "Correcting overlap." : "");
        EXPECT_DOUBLE_EQ(f.a->motion.vel.x, c.velA.x);
        EXPECT_DOUBLE_EQ(f.a->motion.vel.y, c.velA.y);
        EXPECT_DOUBLE_EQ(f.b->motion.vel.x, c.velB.x);
        EXPECT_DOUBLE_EQ(f.b->motion.vel.y, c.velB.y);
        EXPECT_DOUBLE_EQ(f.a->motion.pos.x, c.posA.x);
        EXPECT_DOUBLE_EQ(f.a->motion.pos.y, c.posA.y);
        EXPECT_DOUBLE_EQ(f.b->motion.pos.x, c.posB.x);
        EXPECT_DOUBLE_EQ(f.b->motion.pos.y, c.posB.y);
        // Only the pairs of a free circle are marked.
        const bool freeA = !c.a.fixed, freeB = !c.b.fixed;
        // The pairs with the bystander tell the two circles apart; the pair (2, 1) alone could not
        // show which of them did the marking.
        EXPECT_EQ(f.Dirty(1, 0), freeA);
        EXPECT_EQ(f.Dirty(2, 0), freeB);
        EXPECT_EQ(f.Dirty(2, 1), freeA || freeB);
        EXPECT_EQ(f.table.anyDirty, freeA || freeB);
    }
}

TEST(ResolveCollision, ExactTouchIsNoOverlap) {
    // The distance 101 equals 1 + 100 exactly, so this fails if the overlap check also accepts
    // equality.
    Fixture f({0, 0, 1, 0, 1, false}, {0, 101, 0, 0, 100, true});
    EXPECT_EQ(f.Resolve(), "");
    EXPECT_EQ(f.a->motion.pos.y, 0.0);
    EXPECT_EQ(f.a->motion.vel.x, 1.0);  // tangential: unchanged
}

TEST(ResolveCollision, PushOutEndsAtOneUnitOfClearance) {
    // The centres are 50 apart with radii adding up to 60. The free circle ends at 10 + 50 + 1 =
    // 61 from the origin, near (36.6, 48.8).
    Fixture f({30, 40, 0, 0, 10, false}, {0, 0, 0, 0, 50, true});
    EXPECT_EQ(f.Resolve(), "Correcting overlap.");
    EXPECT_NEAR(Length(f.a->motion.pos), 61.0, 1e-12);
    EXPECT_NEAR(f.a->motion.pos.x / f.a->motion.pos.y, 0.75, 1e-15);  // along the line of centres
}

TEST(ResolveCollision, RestitutionScalesBothNormalComponents) {
    // Equal masses swap the normal speeds 2 and 0 into 0 and 2, and the factor then halves each to
    // 0 and 1. A coefficient on the relative speed would give 0.5 and 1.5 instead.
    restitution = 0.5;
    Fixture f({0, 0, 2, 1, 1, false}, {2, 0, 0, 0, 1, false});
    f.Resolve();
    // Put back before the checks, since the other tests count on fully elastic contacts.
    restitution = 1.0;
    EXPECT_DOUBLE_EQ(f.a->motion.vel.x, 0.0);
    EXPECT_DOUBLE_EQ(f.b->motion.vel.x, 1.0);
    EXPECT_DOUBLE_EQ(f.a->motion.vel.y, 1.0);
}

TEST(ResolveCollision, ConservesNormalMomentumAndEnergy) {
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> pos(-500, 500), vel(-1000, 1000), radius(1, 80);
    for (int n = 0; n < 2000; ++n) {
        Fixture f({pos(rng), pos(rng), vel(rng), vel(rng), radius(rng), false},
                  {pos(rng), pos(rng), vel(rng), vel(rng), radius(rng), false});
        const Vec2 va = f.a->motion.vel, vb = f.b->motion.vel;
        // Taken before Resolve, so that the speeds before and after are split along the same
        // direction.
        Vec2 normal = f.b->motion.pos - f.a->motion.pos;
        normal.Normalize();
        const Vec2 tangent(-normal.y, normal.x);
        const double ma = f.a->mass, mb = f.b->mass;
        f.Resolve();
        const Vec2 na = f.a->motion.vel, nb = f.b->motion.vel;
        // The tolerances grow with the masses: speeds stay below about 1415, so this bounds the
        // momentum, and another factor 2000 bounds the energy sums, whose common factor 1/2 is
        // left out.
        const double scale = (ma + mb) * 2000;
        EXPECT_NEAR(ma * Dot(na, normal) + mb * Dot(nb, normal), ma * Dot(va, normal) + mb * Dot(vb, normal),
                    1e-12 * scale);
        EXPECT_NEAR(ma * Dot(na, na) + mb * Dot(nb, nb), ma * Dot(va, va) + mb * Dot(vb, vb), 1e-12 * scale * 2000);
        EXPECT_NEAR(Dot(na, tangent), Dot(va, tangent), 1e-9);
        EXPECT_NEAR(Dot(nb, tangent), Dot(vb, tangent), 1e-9);
    }
}

TEST(ResolveCollisionDeathTest, MasslessPairTripsTheAssertion) {
    // Radius 0 gives mass 0 for both. The pattern holds the source file's name and the condition's
    // text, so changing either breaks this test.
    Circle a(0, 0, 0), b(0, 0, 0);
    EXPECT_DEATH(ResolveCollision(a, b), "Resolver\\.cpp.*mtotal > 0\\.0");
}

// Found by fuzzing: radii below about 1e-154 give masses that underflow, and
// the response aborted on "mtotal > 0.0" (both masses 0) or turned the
// velocities into NaN (1 / mtotal infinite). The masses' ratio is taken from
// the radii instead.
TEST(ResolveCollision, TinyCirclesKeepTheirMassRatio) {
    struct Case {
        const char* what;
        Body first, second;
        Vec2 firstAfter, secondAfter;
    };
    // Squaring 1e-160 gives 1e-320, still a subnormal, while 1e-170 squared is 1e-340 and becomes
    // 0. Dividing the radii first gives 1e-10, whose square 1e-20 is an ordinary double.
    const Case cases[] = {
        // The fixed point has no mass at all, the other one a subnormal
        // radius and so a mass of 0 too: it keeps its velocity.
        {"against a fixed point", {10, -60, 10, -124, 9.6836866584884323e-322, false}, {0, 0, 0, 0, 0, true},
         Vec2(10, -124), Vec2(0, 0)},
        {"two equal tiny circles head-on", {0, 0, 1, 0, 1e-160, false}, {1, 0, -1, 0, 1e-160, false}, Vec2(-1, 0),
         Vec2(1, 0)},
        // Mass ratio 1e-20: the light one bounces back, the heavy one takes
        // 2e-20 of its speed.
        {"masses of 0 and a subnormal", {0, 0, 1, 0, 1e-170, false}, {1, 0, 0, 0, 1e-160, false}, Vec2(-1, 0),
         Vec2(2e-20, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(c.first, c.second);
        f.Resolve();
        // This comparison fails on NaN, and its tolerance is relative, so a result of 0 would not
        // pass for 2e-20.
        EXPECT_DOUBLE_EQ(f.a->motion.vel.x, c.firstAfter.x);
        EXPECT_DOUBLE_EQ(f.a->motion.vel.y, c.firstAfter.y);
        EXPECT_DOUBLE_EQ(f.b->motion.vel.x, c.secondAfter.x);
        EXPECT_DOUBLE_EQ(f.b->motion.vel.y, c.secondAfter.y);
    }
}

}  // namespace
