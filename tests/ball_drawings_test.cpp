// BallDrawings against the literal order: hand-made cases that show each
// rule, then random scenes against a slow reference that applies the rules
// to the literal order drawing by drawing.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "arena/Arena.h"
#include "app/BallDrawings.h"

namespace {

using K = DrawingKind;

std::vector<Drawing> Fast(const Arena& arena, const std::function<bool(std::uint32_t)>& inside) {
    std::vector<OverlapPair> pairs;
    FindOverlaps(arena.circles.data(), arena.circleCount, pairs);
    std::vector<Drawing> out;
    BallDrawings(arena, pairs, inside, out);
    return out;
}

bool SameGeometry(const Circle& a, const Circle& b) {
    const MotionState& m = a.motion;
    const MotionState& n = b.motion;
    const double x[7] = {m.pos.x, m.pos.y, m.vel.x, m.vel.y, m.acc.x, m.acc.y, a.radius};
    const double y[7] = {n.pos.x, n.pos.y, n.vel.x, n.vel.y, n.acc.x, n.acc.y, b.radius};
    return std::memcmp(x, y, sizeof x) == 0;
}

bool IsBody(Drawing d) { return d.kind == K::kBodyGreen || d.kind == K::kBodyRed; }

// The rules applied to the literal order one drawing at a time: a body is
// kept unless a body of the same geometry follows; a label is kept unless
// its ink lies inside its ball and a body of the ball's geometry follows.
std::vector<Drawing> Reference(const Arena& arena, const std::function<bool(std::uint32_t)>& inside) {
    std::vector<Drawing> literal;
    LiteralBallDrawings(arena, [&literal](Drawing d) { literal.push_back(d); });
    std::vector<Drawing> kept;
    for (std::size_t t = 0; t < literal.size(); ++t) {
        const Circle& own = arena.circles[literal[t].index];
        bool bodyFollows = false;
        for (std::size_t u = t + 1; u < literal.size() && !bodyFollows; ++u) {
            bodyFollows = IsBody(literal[u]) && SameGeometry(arena.circles[literal[u].index], own);
        }
        const bool keep = IsBody(literal[t]) ? !bodyFollows : !(bodyFollows && inside(literal[t].index));
        if (keep) kept.push_back(literal[t]);
    }
    return kept;
}

const auto kAllInside = [](std::uint32_t) { return true; };
const auto kNoneInside = [](std::uint32_t) { return false; };

std::unique_ptr<Arena> Walls() {
    auto arena = std::make_unique<Arena>();
    BuildWalls(*arena);
    return arena;
}

TEST(BallDrawingsTest, BallsApartKeepTheirGreenBodiesAndWhiteLabels) {
    auto arena = Walls();
    PlaceBall(*arena, 300, 300, 50, Vec2(1, 2), Vec2(0, -100));
    PlaceBall(*arena, 600, 300, 10, Vec2(0, 0), Vec2(0, -100));
    const std::vector<Drawing> expected{{K::kBodyGreen, 4}, {K::kLabelWhite, 4}, {K::kBodyGreen, 5}, {K::kLabelWhite, 5}};
    EXPECT_EQ(Fast(*arena, kAllInside), expected);
}

TEST(BallDrawingsTest, ABallOnAWallEndsRedOverTheRedWall) {
    auto arena = Walls();
    PlaceBall(*arena, 512, 690, 50, Vec2(0, 0), Vec2(0, -100));
    // Literal order: G4 W4 R4 R3 B4. The green body and white label lie under the red body.
    EXPECT_EQ(Fast(*arena, kAllInside),
              (std::vector<Drawing>{{K::kBodyRed, 4}, {K::kBodyRed, 3}, {K::kLabelBlue, 4}}));
    EXPECT_EQ(Fast(*arena, kNoneInside),
              (std::vector<Drawing>{{K::kLabelWhite, 4}, {K::kBodyRed, 4}, {K::kBodyRed, 3}, {K::kLabelBlue, 4}}));
}

TEST(BallDrawingsTest, APileKeepsOneBodyAndOnlyTheLabelsThatCanBeSeen) {
    auto arena = Walls();
    for (int k = 0; k < 3; ++k) PlaceBall(*arena, 512, 384, 50, Vec2(5, 5), Vec2(0, -100));
    // Literal order: G4 W4 [R4 R5 B4] [R4 R6 B4]  G5 W5 [R5 R4 B5] [R5 R6 B5]  G6 W6 [R6 R4 B6] [R6 R5 B6].
    // All bodies paint the same pixels: only the last, R5, is drawn.
    EXPECT_EQ(Fast(*arena, kAllInside), (std::vector<Drawing>{{K::kBodyRed, 5}, {K::kLabelBlue, 6}}));
    // Labels that reach outside the body keep every drawing: their edges blend.
    const std::vector<Drawing> spilling{{K::kLabelWhite, 4}, {K::kLabelBlue, 4}, {K::kLabelBlue, 4},
                                        {K::kLabelWhite, 5}, {K::kLabelBlue, 5}, {K::kLabelBlue, 5},
                                        {K::kLabelWhite, 6}, {K::kLabelBlue, 6}, {K::kBodyRed, 5},
                                        {K::kLabelBlue, 6}};
    EXPECT_EQ(Fast(*arena, kNoneInside), spilling);
}

TEST(BallDrawingsTest, ARunOfOneLabelKeepsAtMostTheRepeatsThatCount) {
    auto arena = Walls();
    for (int k = 0; k < 6; ++k) PlaceBall(*arena, 512, 384, 10, Vec2(5, 5), Vec2(0, -100));
    std::vector<OverlapPair> pairs;
    FindOverlaps(arena->circles.data(), arena->circleCount, pairs);
    std::vector<Drawing> capped;
    BallDrawings(*arena, pairs, kNoneInside, capped, 2);
    // Uncapped, each ball's white label is followed by five blue ones with
    // only left-out bodies between; two of them remain.
    std::vector<Drawing> expected;
    for (std::uint32_t i = 4; i < 10; ++i) {
        expected.push_back({K::kLabelWhite, i});
        expected.push_back({K::kLabelBlue, i});
        expected.push_back({K::kLabelBlue, i});
    }
    // The last body (R8, of ball 9's last overlap) and the blue label after it.
    expected.push_back({K::kBodyRed, 8});
    expected.push_back({K::kLabelBlue, 9});
    EXPECT_EQ(capped, expected);
    // The rule applies only to runs: the uncapped list is the reference's.
    EXPECT_EQ(Fast(*arena, kNoneInside), Reference(*arena, kNoneInside));
}

TEST(BallDrawingsTest, AnInactiveBallStillShowsItsOverlaps) {
    auto arena = Walls();
    PlaceBall(*arena, 300, 300, 50, Vec2(0, 0), Vec2(0, -100));
    PlaceBall(*arena, 340, 300, 50, Vec2(0, 0), Vec2(0, -100));
    arena->circles[5].active = false;
    // Literal order: G4 W4 R4 R5 B4, then (no green body for 5) R5 R4 B5.
    EXPECT_EQ(Fast(*arena, kAllInside),
              (std::vector<Drawing>{{K::kBodyRed, 5}, {K::kBodyRed, 4}, {K::kLabelBlue, 5}}));
}

// Random scenes: walls, balls of radius 0, 10 and 50, some of them piled
// exactly, some inactive, one with a NaN position; labels inside their ball
// for some entries and not others.
void RandomScene(std::mt19937_64& rng, Arena& arena) {
    BuildArena(arena);
    const int balls = 1 + static_cast<int>(rng() % 40);
    for (int k = 0; k < balls; ++k) {
        const double radii[] = {0.0, 10.0, 50.0};
        const double r = radii[rng() % 3];
        if (k > 0 && rng() % 4 == 0) {
            Circle copy = arena.circles[arena.circleCount - 1];
            PlaceBall(arena, copy.motion.pos.x, copy.motion.pos.y, copy.radius, copy.motion.vel, copy.motion.acc);
            continue;
        }
        const double x = static_cast<double>(rng() % 1100) - 40, y = static_cast<double>(rng() % 840) - 40;
        PlaceBall(arena, x, y, r, Vec2(static_cast<double>(rng() % 3), 0), Vec2(0, -100));
        if (rng() % 6 == 0) arena.circles[arena.circleCount - 1].active = false;
    }
    if (rng() % 5 == 0) arena.circles[4 + rng() % balls].motion.pos.x = std::numeric_limits<double>::quiet_NaN();
}

TEST(BallDrawingsTest, RandomScenesMatchTheRulesAppliedToTheLiteralOrder) {
    std::mt19937_64 rng(99);
    std::size_t literal = 0, kept = 0;
    for (int trial = 0; trial < 300; ++trial) {
        auto arena = std::make_unique<Arena>();
        RandomScene(rng, *arena);
        const std::uint64_t insideMask = rng();
        const auto inside = [insideMask](std::uint32_t index) { return ((insideMask >> (index % 64)) & 1) != 0; };
        const std::vector<Drawing> expected = Reference(*arena, inside);
        ASSERT_EQ(Fast(*arena, inside), expected) << "trial " << trial;
        LiteralBallDrawings(*arena, [&literal](Drawing) { ++literal; });
        kept += expected.size();
    }
    EXPECT_LT(kept, literal) << "the scenes must contain drawings that can be left out";
}

}  // namespace
