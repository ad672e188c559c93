#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "geometry/Circle.h"
#include "table/CollTable.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Ids count on from wherever earlier tests left the counter, so that the test
// holds when repeated or run after others.
TEST(CircleId, EachCircleGetsTheNextIdAndCopiesKeepTheirs) {
    const std::int32_t next = NextCircleId();
    Circle first(0, 0, 1);
    EXPECT_EQ(first.id, next + 1);
    Circle second(0, 0, 1);
    EXPECT_EQ(second.id, next + 2);
    Circle copy = second;
    EXPECT_EQ(copy.id, next + 2);
    EXPECT_EQ(NextCircleId(), next + 3);
    EXPECT_EQ(Circle(0, 0, 1).id, next + 4);
}

TEST(Vec2, Normalize) {
    struct Case { Vec2 in; double x, y; };
    const Case cases[] = {
        {Vec2(0.0, 0.0), 0.0, 0.0},
        {Vec2(3.0, 4.0), 0.6, 0.8},
        {Vec2(-3.0, 0.0), -1.0, 0.0},
        {Vec2(0.0, -1e-3), 0.0, -1.0},
    };
    for (const Case& c : cases) {
        Vec2 v = c.in;
        Vec2& result = v.Normalize();
        EXPECT_EQ(&result, &v);
        EXPECT_DOUBLE_EQ(v.x, c.x);
        EXPECT_DOUBLE_EQ(v.y, c.y);
    }
    // -0.0 counts as zero: the vector, sign bit included, is left unchanged.
    Vec2 negZero(-0.0, 0.0);
    negZero.Normalize();
    EXPECT_TRUE(std::signbit(negZero.x));
    EXPECT_EQ(negZero.y, 0.0);
    // NaN is not zero and is divided like anything else.
    Vec2 withNaN(kNaN, 1.0);
    withNaN.Normalize();
    EXPECT_TRUE(std::isnan(withNaN.x));
    EXPECT_TRUE(std::isnan(withNaN.y));
}

TEST(Circle, Construction) {
    struct Case { double r; double radius; };
    const Case cases[] = {{60.0, 60.0}, {-60.0, 60.0}, {0.0, 0.0}, {-0.0, 0.0}, {10.0, 10.0}};
    for (const Case& c : cases) {
        Circle circle(3.0, -4.0, c.r);
        EXPECT_EQ(circle.motion.pos.x, 3.0);
        EXPECT_EQ(circle.motion.pos.y, -4.0);
        EXPECT_EQ(circle.motion.vel.x, 0.0);
        EXPECT_EQ(circle.motion.vel.y, 0.0);
        EXPECT_EQ(circle.motion.acc.x, 0.0);
        EXPECT_EQ(circle.motion.acc.y, 0.0);
        EXPECT_EQ(circle.radius, c.radius);
        EXPECT_FALSE(std::signbit(circle.radius));
        // Left to right, exactly as the mass is defined.
        EXPECT_EQ(circle.mass, 3.141592653589793 * c.radius * c.radius);
        EXPECT_FALSE(circle.fixed);
        EXPECT_TRUE(circle.active);
        EXPECT_EQ(circle.owner, nullptr);
    }
    EXPECT_EQ(Circle(0, 0, -60).mass, 3.141592653589793 * 60.0 * 60.0);
}

TEST(Circle, MassIsLeftToRightProduct) {
    // pi*r*r and pi*(r*r) differ in the last bit for some radii; find one and
    // check that the left-to-right product is the one stored.
    bool found = false;
    for (int k = 1; k < 1000 && !found; ++k) {
        const double r = k * 0.37;
        const double leftToRight = 3.141592653589793 * r * r;
        if (leftToRight != 3.141592653589793 * (r * r)) {
            EXPECT_EQ(Circle(0, 0, r).mass, leftToRight);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST(Circle, SettersWithoutOwnerOnlyStore) {
    Circle c(0, 0, 5);
    c.SetVelocity(1.0, -2.0);
    c.SetAcceleration(-3.0, 4.0);
    EXPECT_EQ(c.motion.vel.x, 1.0);
    EXPECT_EQ(c.motion.vel.y, -2.0);
    EXPECT_EQ(c.motion.acc.x, -3.0);
    EXPECT_EQ(c.motion.acc.y, 4.0);
    EXPECT_EQ(c.owner, nullptr);
}

TEST(Overlaps, Cases) {
    struct Case { double ax, ay, ar, bx, by, br; bool expected; };
    const Case cases[] = {
        {0, 0, 1, 2, 0, 1, false},        // exactly touching
        {0, 0, 1, 1.999, 0, 1, true},
        {0, 0, 1, 0, -1.999, 1, true},
        {0, 0, 1, 3, 4, 1, false},
        {0, 0, 0, 0, 0, 0, false},        // two points at the same place
        {0, 0, 0, 0, 0, 1e-3, true},
        {kNaN, 0, 1, 0, 0, 1, false},
        {0, 0, kNaN, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        const Circle a(c.ax, c.ay, c.ar), b(c.bx, c.by, c.br);
        EXPECT_EQ(Overlaps(a, b), c.expected) << c.ax << "," << c.ay << " r" << c.ar << " / " << c.bx << "," << c.by << " r" << c.br;
        EXPECT_EQ(Overlaps(b, a), c.expected);
    }
    // A circle overlaps itself exactly when it has a positive radius; flags do not count.
    Circle self(5, 5, 2);
    self.fixed = true;
    self.active = false;
    EXPECT_TRUE(Overlaps(self, self));
    EXPECT_FALSE(Overlaps(Circle(5, 5, 0), Circle(5, 5, 0)));
}

}  // namespace
