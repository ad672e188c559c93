// The gas figures: the Rayleigh law, the Kolmogorov-Smirnov distance, the
// histogram and the drift window on hand-made numbers, then the gas scene
// relaxing towards the law.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <vector>

#include "SceneOptions.h"
#include "scenes/EngineOutput.h"
#include "scenes/Physics.h"
#include "scenes/Run.h"
#include "scenes/Scenes.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- The law -----------------------------------------------------------------

// The density is the derivative of the distribution, and its second moment
// is the mean square it was given: checked by integrating numerically.
TEST(RayleighTest, DensityIntegratesToTheDistributionWithTheGivenMeanSquare) {
    const double meanSquare = 2.0e4;
    const double dv = 0.01;
    double mass = 0.0;
    double second = 0.0;
    for (double v = dv / 2; v < 2000.0; v += dv) {  // midpoint rule, to 14 rms
        const double f = RayleighPdf(v, meanSquare);
        mass += f * dv;
        second += v * v * f * dv;
        if (std::fabs(v - 100.0) < dv / 2 || std::fabs(v - 300.0) < dv / 2) {
            EXPECT_NEAR(mass, RayleighCdf(v + dv / 2, meanSquare), 1e-7) << "at " << v;
        }
    }
    EXPECT_NEAR(mass, 1.0, 1e-9);
    EXPECT_NEAR(second / meanSquare, 1.0, 1e-6);
    // At the root mean square speed: 1 - 1/e below it.
    EXPECT_DOUBLE_EQ(RayleighCdf(std::sqrt(meanSquare), meanSquare), 1.0 - std::exp(-1.0));
}

TEST(RayleighTest, EdgesOfTheLaw) {
    EXPECT_EQ(RayleighCdf(-1.0, 4.0), 0.0);
    EXPECT_EQ(RayleighCdf(0.0, 4.0), 0.0);
    EXPECT_EQ(RayleighPdf(-1.0, 4.0), 0.0);
    EXPECT_EQ(RayleighPdf(0.0, 4.0), 0.0);
    EXPECT_EQ(RayleighCdf(std::numeric_limits<double>::infinity(), 4.0), 1.0);
    // Everything at rest: the whole law sits at 0.
    EXPECT_EQ(RayleighCdf(0.0, 0.0), 1.0);
    EXPECT_TRUE(std::isnan(RayleighPdf(1.0, 0.0)));
    EXPECT_TRUE(std::isnan(RayleighCdf(kNaN, 4.0)));
    // A tiny speed keeps its digits: F(v) ~ v^2 / meanSquare.
    EXPECT_DOUBLE_EQ(RayleighCdf(1e-10, 1.0), 1e-20);
}

// ---- The Kolmogorov-Smirnov distance ----------------------------------------

struct KsCase {
    const char* name;
    std::vector<double> speeds;
    double expected;  // worked out by hand
};

// {1, 2}: mean square 2.5, F(1) = 1 - e^-0.4 = 0.330 and F(2) = 1 - e^-1.6 =
// 0.798; the gaps are 0.330 and 0.170 at 1, 0.298 and 0.202 at 2.
// {0, 2}: mean square 2, F(0) = 0, F(2) = 0.865; the largest gap is the
// half step at 0. {1, 1} and {3}: one step at the rms speed, where F = 1 - 1/e.
const KsCase kKsCases[] = {
    {"two_speeds", {1.0, 2.0}, 1.0 - std::exp(-0.4)},
    {"two_speeds_unsorted", {2.0, 1.0}, 1.0 - std::exp(-0.4)},
    {"one_at_rest", {0.0, 2.0}, 0.5},
    {"equal_speeds", {1.0, 1.0}, 1.0 - std::exp(-1.0)},
    {"one_speed", {3.0}, 1.0 - std::exp(-1.0)},
    {"all_at_rest", {0.0, 0.0, 0.0}, 0.0},
};

class KsHandTest : public ::testing::TestWithParam<KsCase> {};

TEST_P(KsHandTest, MatchesTheValueWorkedOutByHand) {
    EXPECT_NEAR(KsDistance(GetParam().speeds), GetParam().expected, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(Samples, KsHandTest, ::testing::ValuesIn(kKsCases),
                         [](const ::testing::TestParamInfo<KsCase>& info) { return info.param.name; });

TEST(KsTest, NoSpeedsOrANonFiniteOneGiveNaN) {
    EXPECT_TRUE(std::isnan(KsDistance({})));
    EXPECT_TRUE(std::isnan(KsDistance({1.0, kNaN})));
    EXPECT_TRUE(std::isnan(KsDistance({1.0, std::numeric_limits<double>::infinity()})));
}

// Uniform numbers in [0, 1) from a fixed seed.
class Uniform {
public:
    double Next() { return random_.Next(); }

private:
    SceneRandom random_{2024};
};

// The definition, without sorting: at every sample point, the fraction of
// speeds below it and at most it, against the law there.
double KsByCounting(const std::vector<double>& speeds) {
    const double meanSquare = MeanSquare(speeds);
    const double n = static_cast<double>(speeds.size());
    double largest = 0.0;
    for (double x : speeds) {
        double below = 0.0, atMost = 0.0;
        for (double y : speeds) {
            below += y < x ? 1.0 : 0.0;
            atMost += y <= x ? 1.0 : 0.0;
        }
        const double law = RayleighCdf(x, meanSquare);
        largest = std::max({largest, std::fabs(law - below / n), std::fabs(law - atMost / n)});
    }
    return largest;
}

TEST(KsTest, AgreesWithTheDefinitionOnSamplesWithTies) {
    Uniform uniform;
    for (int size : {3, 10, 57, 400}) {
        std::vector<double> speeds;
        // Whole numbers from 0 to 29: many ties, and speeds at rest.
        for (int k = 0; k < size; ++k) speeds.push_back(std::floor(30.0 * uniform.Next()));
        EXPECT_NEAR(KsDistance(speeds), KsByCounting(speeds), 1e-15) << size << " speeds";
    }
}

// Speeds drawn from the law itself (by inverting F) are close to it; the
// speeds of velocities uniform in a square, the gas scene's start, are not:
// the distance between those two laws is 0.139.
TEST(KsTest, SmallForTheLawItselfLargeForVelocitiesUniformInASquare) {
    Uniform uniform;
    std::vector<double> rayleigh, square;
    for (int k = 0; k < 2000; ++k) {
        rayleigh.push_back(std::sqrt(-2.0e4 * std::log1p(-uniform.Next())));
        const double vx = -200.0 + 400.0 * uniform.Next();
        const double vy = -200.0 + 400.0 * uniform.Next();
        square.push_back(std::hypot(vx, vy));
    }
    const double near = KsDistance(rayleigh);
    const double far = KsDistance(square);
    std::cout << "KS distance of 2000 speeds: Rayleigh " << near << ", uniform square " << far << "\n";
    EXPECT_LT(near, 0.04);
    EXPECT_GT(far, 0.11);
    EXPECT_LT(far, 0.17);
}

// ---- The histogram -------------------------------------------------------------

TEST(HistogramTest, CountsEachSpeedInItsBinAndTheRestAbove) {
    // Bins of width 1 over [0, 5): edges belong to the bin above them.
    const std::vector<double> speeds = {0.0, 0.5, 0.999, 1.0, 2.5, 4.999, 5.0, 7.0, kNaN};
    const SpeedHistogram h = Histogram(speeds, 5, 5.0);
    EXPECT_EQ(h.binWidth, 1.0);
    EXPECT_EQ(h.counts, (std::vector<int>{3, 1, 1, 0, 1}));
    EXPECT_EQ(h.above, 3);  // 5, 7 and NaN
}

TEST(HistogramTest, ASpeedJustUnderTheTopStaysInTheLastBin) {
    // 0.3 / 0.1 rounds to 2.9999999999999996 bins; just under 0.3 must not fall out.
    const double top = 0.3;
    const SpeedHistogram h = Histogram({std::nextafter(top, 0.0), 0.2}, 3, top);
    EXPECT_EQ(h.counts, (std::vector<int>{0, 0, 2}));
    EXPECT_EQ(h.above, 0);
}

// ---- Which balls count ------------------------------------------------------

TEST(GasFiguresTest, CountsTheMovingBallsOnTheScreenOnly) {
    auto arena = std::make_unique<Arena>();
    BuildArena(*arena);  // walls, and the first ball at rest
    const Vec2 up(0.0, -100.0);
    PlaceBall(*arena, 300.0, 300.0, 10.0, Vec2(3.0, 4.0), up);
    PlaceBall(*arena, -0.5, 300.0, 10.0, Vec2(30.0, 0.0), up);     // just off the screen
    PlaceBall(*arena, 1024.0, 768.0, 10.0, Vec2(0.0, -12.0), up);  // on its corner
    arena->circles[0].motion.vel = Vec2(1000.0, 0.0);  // a wall never counts, even moving

    EXPECT_EQ(GasSpeeds(*arena), (std::vector<double>{0.0, 5.0, 12.0}));
    const GasFigures figures = ReadGasFigures(*arena);
    EXPECT_EQ(figures.balls, 3);
    EXPECT_DOUBLE_EQ(figures.meanSpeed, 17.0 / 3.0);
    EXPECT_DOUBLE_EQ(figures.meanSquare, 169.0 / 3.0);
    EXPECT_DOUBLE_EQ(figures.ksDistance, KsDistance({0.0, 5.0, 12.0}));
}

// ---- The drift window -------------------------------------------------------

TEST(DriftWindowTest, KeepsTheLastSpanOfSamples) {
    DriftWindow window;
    for (int step = 0; step <= 5000; ++step) NoteDrift(window, step / 60.0, -1e-6 * step);
    // 5000 / 60 = 83.3 s: the samples from 23.3 s on, that is steps 1400 to 5000.
    ASSERT_EQ(window.samples.size(), 3601u);
    EXPECT_DOUBLE_EQ(window.samples.front().time, 1400 / 60.0);
    EXPECT_DOUBLE_EQ(window.samples.back().drift, -5e-3);
}

TEST(DriftWindowTest, ColumnsHoldTheLeastAndGreatestDriftOfTheirSlice) {
    DriftWindow window;
    window.span = 10.0;
    // Slices of 2.5 s over [5, 15]: samples in the first, third and fourth only.
    const DriftSample samples[] = {{5.0, 1.0}, {6.0, -2.0}, {7.49, 3.0}, {10.0, 4.0}, {12.5, -1.0}, {15.0, 0.5}};
    for (const DriftSample& s : samples) NoteDrift(window, s.time, s.drift);
    const std::vector<DriftColumn> columns = DriftColumns(window, 15.0, 4);
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_TRUE(columns[0].any);
    EXPECT_EQ(columns[0].low, -2.0);
    EXPECT_EQ(columns[0].high, 3.0);
    EXPECT_FALSE(columns[1].any);
    EXPECT_EQ(columns[2].low, 4.0);
    EXPECT_EQ(columns[2].high, 4.0);
    EXPECT_EQ(columns[3].low, -1.0);
    EXPECT_EQ(columns[3].high, 0.5);  // the sample at `now` lands in the last slice
}

// ---- The gas scene relaxes towards the law ------------------------------------

// 200 balls start with velocities uniform in a square; their contacts share
// the energy out until the speeds follow the Rayleigh law (within about 4 s).
// Of 20 000 sets of 200 speeds drawn from the law, 0.24% lie further than 0.1
// from it; of as many drawn from the square, 0.08% lie closer.
TEST(GasRelaxationTest, TwoHundredBallsFollowTheLawAfterAMinute) {
    const Options options = SceneOptions(Scene::Gas, 200, 3600);
    auto arena = std::make_unique<Arena>();
    double start = kNaN, end = kNaN;
    {
        EngineOutput dropped(false);
        RunScene(options, *arena, nullptr, [&](const Arena& a, const StepReport& report) {
            if (report.steps == 0) start = ReadGasFigures(a).ksDistance;
            if (report.steps == options.steps) end = ReadGasFigures(a).ksDistance;
        });
    }
    std::cout << "gas 200: KS distance " << start << " at the start, " << end << " after 60 s\n";
    EXPECT_GT(start, 0.1);
    EXPECT_LT(end, 0.1);
}

}  // namespace
