#include <cmath>
#include <cstdio>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "Printed.h"
#include "arena/Arena.h"
#include "intercept/OnePixelRule.h"

namespace {

// Kinetic energy plus the potential of each circle's constant acceleration.
double Energy(const Arena& arena) {
    double e = 0;
    for (std::uint32_t k = 0; k < arena.circleCount; ++k) {
        const Circle& c = arena.circles[k];
        if (c.fixed) continue;
        e += c.mass * (0.5 * Dot(c.motion.vel, c.motion.vel) - Dot(c.motion.acc, c.motion.pos));
    }
    return e;
}

// Every line the engine writes is a contact line, possibly preceded by
// overlap corrections of the previous pass, or one of its two warnings.
void ExpectEngineOutputParses(const std::string& out) {
    static const std::regex line(
        "(Correcting overlap\\.)*"
        "(\\d+ collisions at time -?\\d\\.\\d{6}e[-+]\\d\\d betweem (\\(\\d+,\\d+\\) )+"
        "|Too many collisions to handle\\.|Houston we have a problem\\.)?");
    std::istringstream lines(out);
    std::string text;
    int n = 0;
    while (std::getline(lines, text)) {
        ASSERT_TRUE(std::regex_match(text, line)) << "line " << n << ": " << text;
        ++n;
    }
}

TEST(Arena, StartsWithWallsAndTheFirstBall) {
    Arena arena;
    BuildArena(arena);
    ASSERT_EQ(arena.circles.size(), static_cast<std::size_t>(kMaxCircles));
    EXPECT_EQ(arena.circleCount, 5u);
    EXPECT_EQ(arena.table.slots.size(), 100u);
    EXPECT_EQ(arena.table.ctable.size(), 4950u);
    const double walls[4][3] = {{-1536, 384, 1583.2725602371816},
                                {2560, 384, 1583.2725602371816},
                                {512, -1152, 1260.6537986299013},
                                {512, 1920, 1260.6537986299013}};
    for (int k = 0; k < 4; ++k) {
        const Circle& wall = arena.circles[k];
        EXPECT_EQ(wall.motion.pos.x, walls[k][0]);
        EXPECT_EQ(wall.motion.pos.y, walls[k][1]);
        EXPECT_EQ(wall.radius, walls[k][2]);
        EXPECT_TRUE(wall.fixed);
        // Each wall passes through two corners of the screen.
        const double cornerX = k == 1 ? 1024 : 0, cornerY = k == 3 ? 768 : 0;
        EXPECT_NEAR(Length(wall.motion.pos - Vec2(cornerX, cornerY)), wall.radius, 1e-9);
    }
    const Circle& ball = arena.circles[4];
    EXPECT_EQ(ball.radius, 60.0);
    EXPECT_FALSE(ball.fixed);
    EXPECT_EQ(ball.motion.acc.y, 100.0);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(arena.table.slots[k], &arena.circles[k]);
        EXPECT_EQ(arena.circles[k].owner, &arena.table);
        if (k > 0) {
            EXPECT_EQ(arena.circles[k].id, arena.circles[k - 1].id + 1);
        }
    }
    // Unused entries are copies of one circle made before the arena's own.
    EXPECT_EQ(arena.circles[5].id, arena.circles[2000].id);
    EXPECT_LT(arena.circles[5].id, arena.circles[0].id);
    EXPECT_EQ(arena.circles[5].owner, nullptr);
}

TEST(Arena, AddBallLaunchesFromTheCentreTowardsThePointer) {
    Arena arena;
    BuildArena(arena);
    ASSERT_TRUE(AddBall(arena, 50));  // before any pointer movement
    const Circle& first = arena.circles[5];
    EXPECT_EQ(first.motion.pos.x, 512.0);
    EXPECT_EQ(first.motion.pos.y, 384.0);
    EXPECT_EQ(first.motion.vel.x, -512.0);
    EXPECT_EQ(first.motion.vel.y, -384.0);
    EXPECT_EQ(first.motion.acc.y, -100.0);
    EXPECT_EQ(arena.table.FindSlot(&first), 5);

    arena.mouseX = 612;
    arena.mouseY = 300;
    ASSERT_TRUE(AddBall(arena, 10));
    EXPECT_EQ(arena.circles[6].motion.vel.x, 100.0);
    EXPECT_EQ(arena.circles[6].motion.vel.y, -84.0);
    EXPECT_EQ(arena.circles[6].radius, 10.0);
    EXPECT_EQ(arena.circleCount, 7u);
}

TEST(Arena, FullArrayIgnoresFurtherBalls) {
    Arena arena;
    BuildArena(arena);
    while (arena.circleCount < static_cast<std::uint32_t>(kMaxCircles)) ASSERT_TRUE(AddBall(arena, 10));
    EXPECT_EQ(arena.table.slots.size(), static_cast<std::size_t>(kMaxCircles));
    const int nextId = NextCircleId();
    EXPECT_FALSE(AddBall(arena, 10));
    EXPECT_EQ(arena.circleCount, static_cast<std::uint32_t>(kMaxCircles));
    EXPECT_EQ(arena.table.slots.size(), static_cast<std::size_t>(kMaxCircles));
    EXPECT_EQ(NextCircleId(), nextId + 1);  // no circle was even constructed
}

TEST(Arena, EscapeCountIsStrictOnTheCentre) {
    Arena arena;
    BuildArena(arena);
    arena.circleCount = 9;
    const Vec2 places[] = {Vec2(1024, 768), Vec2(1024.0001, 10), Vec2(10, -0.0001), Vec2(NAN, NAN), Vec2(-1, 5)};
    for (int k = 0; k < 5; ++k) arena.circles[4 + k].motion.pos = places[k];
    arena.circles[0].motion.pos = Vec2(-5000, -5000);  // walls never count
    EXPECT_EQ(EscapeCount(arena), 3);
}

TEST(Arena, FirstBallBouncesForTenSecondsLosingOnlyTheWallShare) {
    Arena arena;
    BuildArena(arena);
    const Circle& ball = arena.circles[4];
    const double e0 = Energy(arena);
    double maxKinetic = 0;
    int contacts = 0;
    const std::string out = Printed([&] {
        for (int step = 0; step < 600; ++step) {
            contacts += arena.table.Step(kFrameTime);
            maxKinetic = std::max(maxKinetic, 0.5 * ball.mass * Dot(ball.motion.vel, ball.motion.vel));
        }
    });

    EXPECT_EQ(EscapeCount(arena), 0);
    EXPECT_GE(contacts, 2);  // it has reached a wall and come back
    // A wall takes part with its real mass M, so each bounce keeps the factor
    // (m - M)/(m + M) of the normal velocity: at most (1 - k^2) of the kinetic
    // energy is lost per bounce, and nothing is ever gained.
    const double m = ball.mass, M = arena.circles[3].mass;
    const double k = (m - M) / (m + M);
    const double lost = e0 - Energy(arena);
    EXPECT_GE(lost, -1e-9 * std::fabs(e0));
    EXPECT_LE(lost, contacts * (1 - k * k) * maxKinetic * 1.05);
    ExpectEngineOutputParses(out);
}

// After some twenty minutes the first ball has almost stopped bouncing and
// hops along the floor; rounding then leaves it a hair inside the one-pixel
// clearance of the wall, which once let it fall through.
TEST(Arena, FirstBallStaysInsideForTwentyFiveMinutes) {
    Arena arena;
    BuildArena(arena);
    int firstEscape = -1;
    Printed([&] {
        for (int step = 0; step < 25 * 60 * 60 && firstEscape < 0; ++step) {
            arena.table.Step(kFrameTime);
            if (EscapeCount(arena) > 0) firstEscape = step;
        }
    });
    EXPECT_EQ(firstEscape, -1) << "the first ball left the screen at this step";
}

// The first ball of the demo at 1397.67 s (step 83860 of arena-sim --scene
// demo), exact to the bit: it has all but stopped bouncing and rests in the
// bottom-right corner, one pixel from the right wall (slot 1) and from the
// bottom wall (slot 3), hopping inside their clearance. Returns the first
// step after which it overlaps a wall or has left the screen, or -1.
int StepsUntilTheCornerBallSinksIn(int steps, bool onePixelRuleOnly, std::string* out) {
    Arena arena;
    BuildWalls(arena);
    PlaceBall(arena, 0x1.d6616548668c9p+9, 0x1.4ee9d6ed24e25p+9, 60, Vec2(-0x1.f5756a20a997dp-12, 0x1.61c9fc17b36b8p-11),
              Vec2(0, 100));
    const Circle& ball = arena.circles[4];
    InterceptTesting::onePixelRuleOnly = onePixelRuleOnly;
    int sunk = -1;
    *out = Printed([&] {
        for (int step = 0; step < steps && sunk < 0; ++step) {
            arena.table.Step(kFrameTime);
            for (int k = 0; k < 4; ++k) {
                const Circle& wall = arena.circles[k];
                if (!(Length(ball.motion.pos - wall.motion.pos) > ball.radius + wall.radius)) sunk = step;
            }
            if (EscapeCount(arena) > 0) sunk = step;
        }
    });
    InterceptTesting::onePixelRuleOnly = false;
    return sunk;
}

TEST(Arena, FirstBallRestingInTheCornerStaysThere) {
    std::string out;
    EXPECT_EQ(StepsUntilTheCornerBallSinksIn(600, false, &out), -1);
    ExpectEngineOutputParses(out);
    // With the one-pixel pick alone the ball falls through the bottom wall:
    // once inside the clearance it finds no contact ahead.
    const int sunk = StepsUntilTheCornerBallSinksIn(600, true, &out);
    EXPECT_GE(sunk, 0);
    EXPECT_LT(sunk, 30);
}

TEST(Arena, HundredClickedBallsStayInside) {
    Arena arena;
    BuildArena(arena);
    std::mt19937_64 rng(2026);
    std::uniform_int_distribution<int> x(100, 924), y(100, 668);
    int added = 0;
    int firstEscape = -1;
    ExpectEngineOutputParses(Printed([&] {
        for (int step = 0; step < 20 * 60; ++step) {
            if (added < 100 && step % 6 == 0) {
                arena.mouseX = x(rng);
                arena.mouseY = y(rng);
                AddBall(arena, 10);
                ++added;
            }
            arena.table.Step(kFrameTime);
            if (firstEscape < 0 && EscapeCount(arena) > 0) firstEscape = step;
        }
    }));
    EXPECT_EQ(firstEscape, -1) << "a ball left the screen at this step";
    EXPECT_EQ(arena.circleCount, 105u);
}

}  // namespace
