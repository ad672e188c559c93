// FindOverlaps against the loop over all pairs, on scenes that try the
// grid's edges: the demo's huge walls, radius 0, coincident centres, circles
// that just touch across cell borders, NaN and infinite values, negative
// radii written directly, and balls far away.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "arena/Arena.h"
#include "geometry/OverlapScan.h"

namespace {

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// The reference answer: each unordered pair is tested once with a < b, so the list comes out in
// ascending order and without repeats, the form Found has to match.
Pairs AllPairs(const std::vector<Circle>& circles) {
    Pairs pairs;
    for (std::uint32_t a = 0; a < circles.size(); ++a) {
        for (std::uint32_t b = a + 1; b < circles.size(); ++b) {
            if (Overlaps(circles[a], circles[b])) pairs.emplace_back(a, b);
        }
    }
    return pairs;
}

// Sorting makes the order in which FindOverlaps reports its pairs irrelevant. Nothing else is
// normalised, so a pair reported twice, or with the larger index first, still fails the comparison
// with AllPairs.
Pairs Found(const std::vector<Circle>& circles) {
    std::vector<OverlapPair> found;
    FindOverlaps(circles.data(), static_cast<std::uint32_t>(circles.size()), found);
    Pairs pairs;
    for (const OverlapPair& p : found) pairs.emplace_back(p.a, p.b);
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// Circles given as (x, y, r); r is stored as given, negative or NaN included.
Circle At(double x, double y, double r) {
    // The radius is assigned after construction, so nothing the constructor does with its argument
    // can change an odd value.
    Circle c(x, y, 0.0);
    c.radius = r;
    return c;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One row of the test table. The name also becomes part of the test's name, and fill appends to
// the vector it is given, so each trial starts from an empty one.
struct RandomScene {
    const char* name;
    // Adds the circles of one random scene.
    std::function<void(std::mt19937_64&, std::vector<Circle>&)> fill;
};

// The distribution is built anew for each call and carries no state over, so a draw depends on the
// generator alone.
double Uniform(std::mt19937_64& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// The demo's four walls, then `balls` balls of the given radii on the screen.
void WallsAndBalls(std::mt19937_64& rng, std::vector<Circle>& out, int balls, std::vector<double> radii) {
    Arena arena;
    BuildWalls(arena);
    for (std::uint32_t k = 0; k < 4; ++k) out.push_back(arena.circles[k]);
    for (int k = 0; k < balls; ++k) {
        // An empty radii is allowed only with balls == 0, since the modulo would otherwise divide
        // by zero. A radius listed more than once is drawn more often.
        const double r = radii[rng() % radii.size()];
        // The ranges reach 60 pixels past a 1024 by 768 screen on every side, so some balls lie
        // within the walls or beyond the screen.
        out.push_back(At(Uniform(rng, -60, 1084), Uniform(rng, -60, 828), r));
    }
}

const RandomScene kScenes[] = {
    {"demo balls among the walls", [](std::mt19937_64& rng, std::vector<Circle>& out) {
         WallsAndBalls(rng, out, 1 + static_cast<int>(rng() % 300), {10.0, 50.0, 60.0});
     }},
    {"many large balls: the grid follows them", [](std::mt19937_64& rng, std::vector<Circle>& out) {
         // With 50 listed three times out of four, about 150 of the 200 balls are large.
         WallsAndBalls(rng, out, 200, {50.0, 50.0, 50.0, 10.0});
     }},
    {"piles: coincident centres", [](std::mt19937_64& rng, std::vector<Circle>& out) {
         WallsAndBalls(rng, out, 0, {});
         const int piles = 1 + static_cast<int>(rng() % 4);
         for (int p = 0; p < piles; ++p) {
             const double x = Uniform(rng, 0, 1024), y = Uniform(rng, 0, 768);
             // Each pile holds 40 * 39 / 2 = 780 pairs at distance 0, with both radii mixed.
             for (int k = 0; k < 40; ++k) out.push_back(At(x, y, (k % 2) ? 50.0 : 10.0));
         }
     }},
    {"radius 0 among others", [](std::mt19937_64& rng, std::vector<Circle>& out) {
         for (int k = 0; k < 150; ++k) {
             const double r = (rng() % 3 == 0) ? 5.0 : 0.0;
             // Whole-number coordinates make shared centres and exact touches likely: offsets of 3
             // and 4 put a point of radius 0 exactly on the rim of a circle of radius 5.
             out.push_back(At(std::floor(Uniform(rng, 0, 60)), std::floor(Uniform(rng, 0, 60)), r));
         }
     }},
    {"only radius 0 and one huge", [](std::mt19937_64& rng, std::vector<Circle>& out) {
         for (int k = 0; k < 100; ++k) out.push_back(At(Uniform(rng, 0, 100), Uniform(rng, 0, 100), 0.0));
         // Added last, the large circle has index 100 and is the second member of its pairs. It
         // covers about 28% of the square, so roughly 28 points fall inside it.
         out.push_back(At(50, 50, 30));
     }},
    {"touching on a lattice across cell borders", [](std::mt19937_64& rng, std::vector<Circle>& out) {
         // Centres 20 apart with radius 10 touch exactly; a hair more overlaps.
         const double r = (rng() % 2) ? 10.0 : std::nextafter(10.0, 11.0);
         for (int y = -3; y < 8; ++y) {
             for (int x = -3; x < 8; ++x) {
                 // About three in four of the 121 lattice places are filled, at coordinates from
                 // -60 to 140, so negative positions are covered too.
                 if (rng() % 4) out.push_back(At(20.0 * x, 20.0 * y, r));
             }
         }
     }},
    {"NaN, infinite and negative values", [](std::mt19937_64& rng, std::vector<Circle>& out) {
         WallsAndBalls(rng, out, 60, {10.0, 50.0});
         // A negative radius of -1000 reaches far: s * s is large.
         const double odd[] = {kNaN, kInf, -kInf, -1000.0, 1e300};
         for (int k = 0; k < 12; ++k) {
             Circle c = At(Uniform(rng, 0, 1024), Uniform(rng, 0, 768), 10.0);
             const double v = odd[rng() % 5];
             // Just one field of the circle is spoiled, so each odd value meets otherwise ordinary
             // numbers.
             switch (rng() % 3) {
                 case 0: c.motion.pos.x = v; break;
                 case 1: c.motion.pos.y = v; break;
                 default: c.radius = v; break;
             }
             out.push_back(c);
         }
     }},
    {"escaped balls far away", [](std::mt19937_64& rng, std::vector<Circle>& out) {
         WallsAndBalls(rng, out, 80, {10.0, 50.0});
         for (int k = 0; k < 10; ++k) {
             const double far = (rng() % 2) ? 1e9 : 1e15;
             // This ball and the next are at most about 42 apart (30 along each axis), less than
             // their radii's sum of 60, so overlaps exist even out here. At 1e15 neighbouring
             // doubles are 0.125 apart, so the offsets get rounded.
             out.push_back(At(far + Uniform(rng, 0, 30), -far, 10.0));
             out.push_back(At(far, -far + Uniform(rng, 0, 30), 50.0));
         }
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RandomScene.
void PrintTo(const RandomScene& scene, std::ostream* os) { *os << scene.name; }

class OverlapScanTest : public ::testing::TestWithParam<RandomScene> {};

TEST_P(OverlapScanTest, SamePairsAsTheLoopOverAllPairs) {
    // One fixed seed feeds all 60 trials in a single stream: the trials differ from each other,
    // yet a rerun meets the same scenes.
    std::mt19937_64 rng(20240613);
    std::size_t found = 0;
    for (int trial = 0; trial < 60; ++trial) {
        std::vector<Circle> circles;
        GetParam().fill(rng, circles);
        const Pairs expected = AllPairs(circles);
        ASSERT_EQ(Found(circles), expected) << "trial " << trial << " of " << circles.size() << " circles";
        found += expected.size();
    }
    EXPECT_GT(found, 0u) << "the scenes must contain overlaps to prove anything";
}

INSTANTIATE_TEST_SUITE_P(Scenes, OverlapScanTest, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<RandomScene>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 // Test names may not hold spaces or punctuation: "piles:
                                 // coincident centres" becomes "piles__coincident_centres". The
                                 // cast matters because isalnum is undefined for negative char
                                 // values.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

TEST(OverlapScanEdges, EmptyAndSingleCircleGiveNoPairs) {
    // The leftover pair shows that FindOverlaps replaces the vector's old contents instead of
    // appending to them.
    std::vector<OverlapPair> pairs{{1, 2}};
    FindOverlaps(nullptr, 0, pairs);
    EXPECT_TRUE(pairs.empty());
    const Circle one = At(0, 0, 5);
    FindOverlaps(&one, 1, pairs);
    EXPECT_TRUE(pairs.empty());
}

TEST(OverlapScanEdges, DemoStartFindsOnlyTheWallCorners) {
    Arena arena;
    BuildArena(arena);
    // Only the first circleCount entries are in use, so the rest are left out.
    const std::vector<Circle> circles(arena.circles.begin(), arena.circles.begin() + arena.circleCount);
    const Pairs expected = AllPairs(circles);
    EXPECT_EQ(Found(circles), expected);
    // The walls overlap at the corners by construction; the first ball touches nothing.
    for (const auto& p : expected) EXPECT_LT(p.second, 4u);
    // Without this, an empty list would pass the loop above unnoticed. That loop need only check
    // p.second, because AllPairs puts the larger index there.
    EXPECT_FALSE(expected.empty());
}

}  // namespace
