/*
 * Tests the simulation programs from the command line to the printed output: parsing options,
 * placing the balls of each scene, measuring energy and overlap, running a scene and routing the
 * engine's text. The sections follow the path of a run, in which options choose a scene, the scene
 * fills an Arena, and RunScene steps it and returns a Summary. Tests that need an Arena build a
 * fresh one, with the walls in entries 0 to 3 and balls from entry 4 on. Expected values are exact
 * where the arithmetic allows it, since a seed has to give the same scene again.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Printed.h"
#include "SceneOptions.h"
#include "arena/Arena.h"
#include "scenes/EngineOutput.h"
#include "scenes/Measure.h"
#include "scenes/OneLine.h"
#include "scenes/Options.h"
#include "scenes/Run.h"
#include "scenes/Scenes.h"

namespace {

constexpr double kPi = 3.141592653589793;

// ---- Command line -------------------------------------------------------

std::string Joined(const std::vector<std::string>& args) {
    // Only a label for failure messages; an argument containing spaces cannot be told from two.
    std::string line;
    for (const std::string& a : args) line += a + " ";
    return line;
}

// Valid command lines: every field of the options as expected, the rest at
// its default.
TEST(SimOptions, AcceptsValidCommandLinesAndFillsDefaults) {
    // The same number as the decimal seed in the table, so the full 64-bit range has to parse. The
    // lambdas can read it without a capture because it is a constant expression.
    const std::uint64_t maxSeed = std::numeric_limits<std::uint64_t>::max();
    const struct {
        std::vector<std::string> args;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*expect)(Options&);  // the defaults changed into what the line gives
    } cases[] = {
        {{}, [](Options&) {}},
        {{"--scene", "gas"}, [](Options& o) { o.scene = Scene::Gas; o.balls = 200; }},
        {{"--scene=clicks"}, [](Options& o) { o.scene = Scene::Clicks; o.balls = 20; }},
        {{"--scene", "gas", "--balls", "540"}, [](Options& o) { o.scene = Scene::Gas; o.balls = 540; }},
        {{"--balls=1996", "--scene", "clicks", "--seconds", "2.5", "--seed", "18446744073709551615", "--log", "--json"},
         [](Options& o) {
             // Steps come from 60 a second: 2.5 s gives 150, and 100000 s gives 6000000.
             o.scene = Scene::Clicks; o.balls = 1996; o.seconds = 2.5; o.steps = 150; o.seed = maxSeed;
             o.log = o.json = true;
         }},
        {{"--seconds", "0.01"}, [](Options& o) { o.seconds = 0.01; o.steps = 1; }},  // 0.6 steps round to 1
        {{"--seconds=100000", "--seed=0"}, [](Options& o) { o.seconds = 100000; o.steps = 6000000; o.seed = 0; }},
        {{"--scene", "gas", "--scene", "demo"}, [](Options&) {}},  // the last wins
        {{"-h"}, [](Options& o) { o.help = true; }},
        {{"--scene", "gas", "--balls", "667"}, [](Options& o) { o.scene = Scene::Gas; o.balls = 667; }},
        {{"--scene", "gas", "--radius", "5", "--balls", "1997", "--engine", "literal"},
         [](Options& o) { o.scene = Scene::Gas; o.balls = 1997; o.radius = 5; o.engine = StepEngine::Literal; }},
        {{"--scene=gas", "--radius=1", "--engine=fast"}, [](Options& o) { o.scene = Scene::Gas; o.balls = 200; o.radius = 1; }},
        {{"--scene", "gas", "--radius", "100", "--balls", "1"},
         [](Options& o) { o.scene = Scene::Gas; o.balls = 1; o.radius = 100; }},
        {{"--scene", "gas", "--radius", "12.5", "--balls", "3"},
         [](Options& o) { o.scene = Scene::Gas; o.balls = 3; o.radius = 12.5; }},
        {{"--scene", "clicks", "--engine", "literal"},
         [](Options& o) { o.scene = Scene::Clicks; o.balls = 20; o.engine = StepEngine::Literal; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        // Starting from the defaults makes each case also check the fields it does not mention.
        // Naming gas and then demo, for example, must not leave the 200 balls of the gas scene
        // behind.
        Options expected;
        c.expect(expected);
        const ParseResult r = ParseOptions(c.args);
        // A failed parse ends the whole test here, so the cases after it do not run.
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.options.scene, expected.scene);
        EXPECT_EQ(r.options.balls, expected.balls);
        EXPECT_EQ(r.options.radius, expected.radius);
        EXPECT_EQ(r.options.seconds, expected.seconds);
        EXPECT_EQ(r.options.steps, expected.steps);
        EXPECT_EQ(r.options.seed, expected.seed);
        EXPECT_EQ(r.options.engine, expected.engine);
        EXPECT_EQ(r.options.log, expected.log);
        EXPECT_EQ(r.options.json, expected.json);
        EXPECT_EQ(r.options.stats, expected.stats);
        EXPECT_EQ(r.options.help, expected.help);
    }
}

TEST(SimOptions, RejectsBadInputWithAReason) {
    // Some inputs differ only in which check stops them: "nan" and "inf" parse as numbers and fail
    // the range, while "1e400" overflows and is no number. A leading space, a sign or a hex prefix
    // is refused for the seed, though C's own conversion functions can take them.
    const struct {
        std::vector<std::string> args;
        // A fragment to be found anywhere in the error, so the wording around it may change.
        const char* reason;
    } cases[] = {
        {{"--bogus"}, "not expected: --bogus"},
        {{"-x"}, "not expected: -x"},
        {{"gas"}, "not expected: gas"},
        {{"--scene", "plasma"}, "unknown scene 'plasma'"},
        {{"--scene"}, "--scene: 1 required"},
        {{"--seconds", "--json"}, "--seconds: needs a value"},
        {{"--scene", "gas", "--balls"}, "--balls: 1 required"},
        {{"--log=yes"}, "log was given a disallowed flag override"},
        {{"--scene", "gas", "--balls", "12x"}, "whole number"},
        {{"--scene", "gas", "--balls", "-3"}, "whole number"},
        {{"--scene", "gas", "--balls", "99999999999999999999999"}, "whole number"},
        {{"--scene", "gas", "--balls", "668"}, "1 to 667"},
        {{"--scene", "gas", "--balls", "0"}, "1 to 667"},
        {{"--scene", "clicks", "--balls", "1997"}, "1 to 1996"},
        {{"--balls", "3"}, "does not apply to the demo"},
        {{"--seconds", "0"}, "greater than 0"},
        {{"--seconds", "-1"}, "greater than 0"},
        {{"--seconds", "nan"}, "greater than 0"},
        {{"--seconds", "inf"}, "greater than 0"},
        {{"--seconds", "100001"}, "at most 100000"},
        {{"--seconds", "1e400"}, "needs a number"},
        {{"--seconds", "2s"}, "needs a number"},
        {{"--seconds", ""}, "needs a number"},
        {{"--seconds", "0.008"}, "half a step"},  // 0.48 steps
        {{"--seed", "-1"}, "--seed: needs a whole number"},
        {{"--seed", " 5"}, "--seed: needs a whole number"},
        {{"--seed", "18446744073709551616"}, "--seed: needs a whole number"},
        {{"--seed", "0x10"}, "--seed: needs a whole number"},
        {{"--radius", "5"}, "--radius applies to the gas scene only"},
        {{"--scene", "clicks", "--radius", "5"}, "--radius applies to the gas scene only"},
        {{"--scene", "gas", "--radius", "0"}, "--radius must be from 1 to 100"},
        {{"--scene", "gas", "--radius", "-4"}, "--radius must be from 1 to 100"},
        {{"--scene", "gas", "--radius", "0.5"}, "--radius must be from 1 to 100"},
        {{"--scene", "gas", "--radius", "100.5"}, "--radius must be from 1 to 100"},
        {{"--scene", "gas", "--radius", "nan"}, "--radius must be from 1 to 100"},
        {{"--scene", "gas", "--radius", "inf"}, "--radius must be from 1 to 100"},
        {{"--scene", "gas", "--radius", "big"}, "--radius: needs a number"},
        {{"--scene", "gas", "--radius", "5", "--balls", "2410"}, "1 to 2409 for the gas scene at radius 5"},
        {{"--scene", "gas", "--radius", "1", "--balls", "20001"}, "--balls above 20000 needs --engine event"},
        {{"--scene", "gas", "--radius", "1", "--balls", "20001", "--engine", "literal"},
         "--balls above 20000 needs --engine event"},
        {{"--scene", "gas", "--radius", "20", "--balls", "200"}, "for the gas scene at radius 20"},
        {{"--engine", "quick"}, "--engine: unknown engine 'quick' (fast, literal or event)"},
        {{"--engine"}, "--engine: 1 required"},
        {{"--stats"}, "not expected: --stats"},  // the demo's option
        // Found by fuzzing: an argument echoed with its line break made the
        // error two lines. Control characters are shown escaped.
        {{"--scene", "gas\r\n\x01"}, "unknown scene 'gas\\r\\n\\x01'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const ParseResult r = ParseOptions(c.args);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << "one line: " << r.error;
    }
}

// One command line, two programs: the demo has no run length, log or JSON,
// and a figures switch of its own.
TEST(SimOptions, TheDemoTakesTheSceneOptionsAndItsOwn) {
    // The second argument picks the program; left out, it means arena-sim, as in the tests above.
    ParseResult r = ParseOptions({"--scene", "gas", "--balls", "493", "--radius", "10", "--seed", "7", "--stats",
                                  "--engine", "literal"},
                                 Program::ArenaDemo);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.scene, Scene::Gas);
    EXPECT_EQ(r.options.balls, 493);
    EXPECT_EQ(r.options.seed, 7u);
    EXPECT_TRUE(r.options.stats);
    EXPECT_EQ(r.options.engine, StepEngine::Literal);

    r = ParseOptions({}, Program::ArenaDemo);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.scene, Scene::Demo);
    EXPECT_FALSE(r.options.stats);

    // "--seconds" comes without its value on purpose: the demo has to call the option unexpected,
    // not complain about a missing value.
    for (const char* simOnly : {"--seconds", "--log", "--json"}) {
        r = ParseOptions({simOnly}, Program::ArenaDemo);
        EXPECT_FALSE(r.ok) << simOnly;
        EXPECT_NE(r.error.find(std::string("not expected: ") + simOnly), std::string::npos) << r.error;
    }
    // 1996 is the 2001 circles less four walls and the ball that the clicks scene starts with.
    r = ParseOptions({"--scene", "clicks", "--balls", "1997"}, Program::ArenaDemo);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("1 to 1996"), std::string::npos) << r.error;
    // The window keeps its array of 2,001 circles; arena-sim takes the grid.
    r = ParseOptions({"--scene", "gas", "--radius", "5", "--balls", "1998"}, Program::ArenaDemo);
    // The gas scene has no starting ball of its own, so it gets one more than clicks: 2001 - 4 =
    // 1997.
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("1 to 1997 for the gas scene"), std::string::npos) << r.error;
    // The same line parses for arena-sim, whose limit at radius 5 is the 2409 points of the grid.
    EXPECT_TRUE(ParseOptions({"--scene", "gas", "--radius", "5", "--balls", "1998"}).ok);
    // 50000 balls pass the limit of 20000 only because the event engine is named.
    r = ParseOptions({"--scene", "gas", "--radius", "1", "--balls", "50000", "--engine", "event"});
    EXPECT_TRUE(r.ok) << r.error;

    // Searching backwards from position 0 can match only at the start, so this tests how the text
    // begins.
    EXPECT_EQ(Usage(Program::ArenaDemo).rfind("The collision demo", 0), 0u);
    EXPECT_NE(Usage(Program::ArenaDemo).find("Usage: arena-demo"), std::string::npos);
    EXPECT_NE(Usage(Program::ArenaDemo).find("--stats"), std::string::npos);
    EXPECT_EQ(Usage(Program::ArenaDemo).find("--seconds"), std::string::npos);
}

// What the messages echo: every control character escaped, every other byte
// as it is, so that a UTF-8 name stays readable.
TEST(SimOptions, OneLineEscapesControlCharactersOnly) {
    // The string with a zero byte is given its length, 7, since a plain literal would end at the
    // zero. A backslash in the input stays single, so the shown text is for reading and cannot be
    // turned back into the original. The lone \xff is not valid UTF-8 and still passes through.
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain text, 'quoted' \\ and ~", "plain text, 'quoted' \\ and ~"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        {"caf\xc3\xa9 \xe2\x86\x92 \xff", "caf\xc3\xa9 \xe2\x86\x92 \xff"},
    };
    for (const auto& c : cases) EXPECT_EQ(OneLine(c.text), c.shown);
}

// ---- Scenes -------------------------------------------------------------

// Reference values computed independently (Python integers, exact arithmetic mod 2^64).
TEST(SimScenes, GeneratorMatchesReferenceSequence) {
    // Each call advances the state, so the order of these checks is part of the test.
    SceneRandom random(12345);
    EXPECT_EQ(random.Next(), 0.10957860598549463);
    EXPECT_EQ(random.Next(), 0.26538529591773785);
    EXPECT_EQ(random.Next(), 0.8856239926684798);
    EXPECT_EQ(random.Next(), 0.8357374096797802);

    SceneRandom fromZero(0);
    EXPECT_EQ(fromZero.Next(), 0.07820865487829387);
    // The value drawn above is this state divided by 2^64: 1442695040888963407 /
    // 18446744073709551616 is about 0.0782.
    EXPECT_EQ(fromZero.State(), 1442695040888963407ULL);
}

TEST(SimScenes, GasGridSwitchesToTighterSpacingAbove493) {
    // The total n picks the spacing, and k only the place in the grid. Ball 492 of 493 is in row
    // 16, column 28, since 492 = 16 * 29 + 28, which gives x = 200 + 28 * 22 = 816 and y = 200 +
    // 16 * 22 = 552.
    const struct {
        int k, n;
        double x, y;
    } cases[] = {
        {0, 50, 200, 200},    {28, 50, 816, 200},   {29, 50, 200, 222},
        {492, 493, 816, 552},  // spacing 22, 29 columns
        {0, 494, 200, 200},   {29, 494, 809, 200},  {30, 494, 200, 221},
        {539, 540, 809, 557},  // spacing 21, 30 columns
    };
    for (const auto& c : cases) {
        const Vec2 p = GasPosition(c.k, c.n);
        EXPECT_EQ(p.x, c.x) << "ball " << c.k << " of " << c.n;
        EXPECT_EQ(p.y, c.y) << "ball " << c.k << " of " << c.n;
    }
}

TEST(SimScenes, GasBallsAreRegisteredInOrderWithTheirDrawnVelocities) {
    auto arena = std::make_unique<Arena>();
    BuildGas(*arena, 50, 12345);
    // Four walls and 50 balls. The loops below index by these counts, so a wrong total stops the
    // test.
    ASSERT_EQ(arena->circleCount, 54u);
    for (int k = 0; k < 54; ++k) {
        // A slot holds the address of the circle with the same index, so the circles must not move
        // once they are registered.
        EXPECT_EQ(arena->table.slots[k], &arena->circles[k]) << k;
        EXPECT_EQ(arena->circles[k].fixed, k < 4) << k;
    }
    // The slot after the last circle has to stay null.
    EXPECT_EQ(arena->table.slots[54], nullptr);
    for (int k = 0; k < 50; ++k) {
        // Ball k of the grid is entry 4 + k, behind the walls.
        const Circle& ball = arena->circles[4 + k];
        const Vec2 p = GasPosition(k, 50);
        EXPECT_EQ(ball.motion.pos.x, p.x);
        EXPECT_EQ(ball.motion.pos.y, p.y);
        EXPECT_EQ(ball.radius, 10.0);
        EXPECT_EQ(ball.motion.acc.x, 0.0);
        EXPECT_EQ(ball.motion.acc.y, -100.0);
    }
    // vx then vy of ball 0, then of ball 1, from the reference sequence above.
    EXPECT_EQ(arena->circles[4].motion.vel.x, -156.16855760580216);
    // A draw u becomes 400 * u - 200, so velocities lie between -200 and 200: 0.26538529591773785
    // gives -93.84588163290486. Drawing y before x would swap the two values.
    EXPECT_EQ(arena->circles[4].motion.vel.y, -93.84588163290486);
    EXPECT_EQ(arena->circles[5].motion.vel.x, 154.2495970673919);
    EXPECT_EQ(arena->circles[5].motion.vel.y, 134.29496387191205);
}

TEST(SimScenes, GasGridSpacingFollowsTheRadius) {
    // Rows start at x = 200 and reach at most 816, so spacing 11 fits 616 / 11 + 1 = 57 columns.
    // Ball 1996 is then in row 35, column 1, because 1996 = 35 * 57 + 1, which gives (211, 585).
    // Ball 666 at spacing 21 with 30 columns is in row 22, column 6: (326, 662).
    const struct {
        int k, n;
        double radius, x, y;
    } cases[] = {
        {56, 1997, 5, 816, 200},  {57, 1997, 5, 200, 211},    // spacing 11, 57 columns
        {1996, 1997, 5, 211, 585},                            // the array's last ball
        {14, 20, 20, 816, 200},   {15, 20, 20, 200, 244},     // spacing 44, 15 columns
        {666, 667, 10, 326, 662},                             // the default radius's last ball, spacing 21
        {1, 2, 100, 420, 200},                                // spacing 220
    };
    for (const auto& c : cases) {
        const Vec2 p = GasPosition(c.k, c.n, c.radius);
        EXPECT_DOUBLE_EQ(p.x, c.x) << "ball " << c.k << " of " << c.n << ", radius " << c.radius;
        EXPECT_DOUBLE_EQ(p.y, c.y) << "ball " << c.k << " of " << c.n << ", radius " << c.radius;
    }
}

// The capacity is a real limit: every ball up to it clears the walls by a
// pixel, and the next grid point would not.
TEST(SimScenes, GasCapacityIsTheGridPointsClearOfTheWalls) {
    // The first figure is the limit that the option messages quote for the default radius, the
    // second the one for radius 5.
    EXPECT_EQ(GasCapacity(10), 667);
    EXPECT_EQ(GasCapacity(5), 2409);
    EXPECT_EQ(GasCapacity(2), 14827);
    EXPECT_EQ(GasCapacity(100), 1);
    for (double radius : {2.0, 5.0, 7.5, 10.0, 20.0, 50.0, 100.0}) {
        SCOPED_TRACE(radius);
        const int capacity = GasCapacity(radius);
        ASSERT_GE(capacity, 1);
        auto arena = std::make_unique<Arena>();
        // Filled to the very last ball, so that the checks below also cover the outermost grid
        // points.
        BuildGas(*arena, capacity, 7, radius);
        EXPECT_EQ(arena->circleCount, static_cast<std::uint32_t>(4 + capacity));
        EXPECT_LT(DeepestOverlap(*arena), 0.0);
        EXPECT_EQ(EscapeCount(*arena), 0);
        double nearestWall = std::numeric_limits<double>::infinity();
        for (std::uint32_t k = 4; k < arena->circleCount; ++k) {
            const Vec2 p = arena->circles[k].motion.pos;
            for (const WallShape& w : kWalls) {
                // Walls are circles too: the gap is the distance of the centres less both radii,
                // negative when they overlap.
                nearestWall = std::min(nearestWall, std::hypot(p.x - w.x, p.y - w.y) - w.r - radius);
            }
        }
        EXPECT_GE(nearestWall, 1.0);
        // A capacity held back by the overall maximum says nothing about the walls, so the next
        // grid point proves nothing then.
        if (capacity == kMaxGasBalls) continue;
        // Indices start at 0, so index capacity is the first ball that no longer fits. Passing the
        // maximum as the total selects the grid used for large counts; a small total at radius 10
        // would give the wider spacing.
        const Vec2 next = GasPosition(capacity, kMaxGasBalls, radius);
        double nextGap = std::numeric_limits<double>::infinity();
        for (const WallShape& w : kWalls) {
            nextGap = std::min(nextGap, std::hypot(next.x - w.x, next.y - w.y) - w.r - radius);
        }
        EXPECT_LT(nextGap, 1.0);
    }
}

// Both grids must start with every ball clear of the walls and of each other.
TEST(SimScenes, GasStartsWithoutOverlapAtEveryGridSize) {
    // 493 and 494 lie on either side of the change of spacing, and 667 is the capacity. At radius
    // 10, neighbours 22 apart leave a gap of 2, and those 21 apart a gap of 1.
    for (int n : {1, 493, 494, 540, 667}) {
        auto arena = std::make_unique<Arena>();
        BuildGas(*arena, n, 7);
        EXPECT_LT(DeepestOverlap(*arena), 0.0) << n << " balls";
        EXPECT_EQ(EscapeCount(*arena), 0) << n << " balls";
    }
}

TEST(SimScenes, ClicksLaunchEverySixthStepAlternatingRadii) {
    auto arena = std::make_unique<Arena>();
    BuildArena(*arena);
    // Three balls to launch; the seed is the one whose reference draws are listed above.
    ClickFeeder feeder(3, 12345);
    std::vector<std::int64_t> launchedAt;
    // The engine is not stepped here, so the launched balls are still at the centre when checked.
    // The loop runs well past step 12 to show that no fourth ball follows.
    for (std::int64_t step = 0; step < 30; ++step) {
        if (feeder.BeforeStep(*arena, step) == 1) launchedAt.push_back(step);
    }
    EXPECT_EQ(launchedAt, (std::vector<std::int64_t>{0, 6, 12}));
    EXPECT_EQ(feeder.Made(), 3);
    // Four walls, the first ball and three clicked ones.
    ASSERT_EQ(arena->circleCount, 8u);
    EXPECT_EQ(arena->table.slots[8], nullptr);

    // Aimed points (190.3, 250.7) and (829.7, 574.7), truncated to whole pixels.
    const struct {
        // The velocity is the aimed pixel minus the launch point (512, 384), so the first click
        // gives (190 - 512, 250 - 384) = (-322, -134). The zeros for entry 7 are not compared.
        int entry;
        double radius, vx, vy;
    } expected[] = {{5, 50, 190 - 512, 250 - 384}, {6, 10, 829 - 512, 574 - 384}, {7, 50, 0, 0}};
    for (const auto& e : expected) {
        const Circle& ball = arena->circles[e.entry];
        EXPECT_EQ(arena->table.slots[e.entry], &ball);
        EXPECT_EQ(ball.radius, e.radius) << e.entry;
        EXPECT_EQ(ball.motion.pos.x, 512.0);
        EXPECT_EQ(ball.motion.pos.y, 384.0);
        EXPECT_EQ(ball.motion.acc.y, -100.0);
        if (e.entry < 7) {
            EXPECT_EQ(ball.motion.vel.x, e.vx) << e.entry;
            EXPECT_EQ(ball.motion.vel.y, e.vy) << e.entry;
        }
    }
    // No click follows the third one, so the arena's mouse position still holds its aim and takes
    // the place of a worked-out number.
    EXPECT_EQ(arena->circles[7].motion.vel.x, arena->mouseX - 512.0);
    EXPECT_EQ(arena->circles[7].motion.vel.y, arena->mouseY - 384.0);
}

// ---- Figures --------------------------------------------------------------

TEST(SimMeasure, EnergyCountsMovingCirclesOnly) {
    Circle c(3, 4, 2);
    c.SetVelocity(1, 2);
    c.SetAcceleration(0, -100);
    // The mass is pi * 2^2. Per unit of mass, the kinetic part is (1 + 4) / 2 = 2.5 and the
    // potential part is minus acceleration times position, -(-100 * 4) = 400.
    EXPECT_DOUBLE_EQ(CircleEnergy(c), 4 * kPi * (2.5 + 400));

    auto arena = std::make_unique<Arena>();
    // Per unit of mass, the ball at rest has energy -(100 * 384) = -38400; its mass is 3600 * pi.
    // A wall that was counted would change the total.
    BuildArena(*arena);
    // The first ball at rest at height 384 under acc (0, 100); walls and unused entries add nothing.
    EXPECT_DOUBLE_EQ(TotalEnergy(*arena), 3600 * kPi * (-38400));
}

TEST(SimMeasure, DeepestOverlapTakesWallsButNotWallPairs) {
    // With walls alone there is no pair to measure, and the answer has to be minus infinity, not
    // 0, which would mean touching.
    auto arena = std::make_unique<Arena>();
    BuildWalls(*arena);
    // The walls overlap one another at the corners; that is not a finding.
    EXPECT_EQ(DeepestOverlap(*arena), -std::numeric_limits<double>::infinity());

    PlaceBall(*arena, 300, 384, 10, Vec2(), Vec2());
    PlaceBall(*arena, 315, 384, 10, Vec2(), Vec2());
    // The centres are 15 apart and the radii add up to 20.
    EXPECT_DOUBLE_EQ(DeepestOverlap(*arena), 5.0);

    // The left wall reaches x = 47.27 at mid-height.
    PlaceBall(*arena, 50, 384, 10, Vec2(), Vec2());
    // The ball's left edge is at 50 - 10 = 40, so it reaches 7.27 into the wall. That is deeper
    // than the 5 of the two balls, so the result has to change.
    EXPECT_NEAR(DeepestOverlap(*arena), 7.2725602371816, 1e-9);

    // Entry 5 is the second ball placed. A NaN compares false with everything and could get lost
    // in a search for the maximum; it has to show in the result.
    arena->circles[5].motion.pos.x = std::nan("");
    EXPECT_TRUE(std::isnan(DeepestOverlap(*arena)));
}

// The sweep must find what every pair gives, to the bit: crowds of balls of
// mixed sizes between the walls, some overlapping, some just apart.
TEST(SimMeasure, DeepestOverlapEqualsThatOfEveryPair) {
    // Many balls, deep overlaps; few, only gaps (a negative answer).
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        // Even seeds give the crowded arena, odd ones the sparse one.
        const int balls = seed % 2 == 0 ? 300 : 40;
        auto arena = std::make_unique<Arena>();
        BuildWalls(*arena);
        std::uint32_t state = seed;
        // A small generator of its own: unsigned arithmetic wraps by definition, and the upper 24
        // bits divided by 2^24 give a value from 0 up to, but not including, scale.
        const auto next = [&state](double scale) {
            state = state * 1664525u + 1013904223u;
            return scale * static_cast<double>(state >> 8) / 16777216.0;
        };
        // Radii run from 1 to just below 1 + seed, so later seeds mix sizes more. The order in
        // which the arguments draw is up to the compiler; the result holds for whatever crowd
        // comes out, as the expected value is taken from the placed circles.
        for (int k = 0; k < balls; ++k) PlaceBall(*arena, next(1024), next(768), 1 + next(seed), Vec2(), Vec2());
        // A big ball and a small one side by side, level: the bound of the
        // sweep is tight for them.
        PlaceBall(*arena, 500, 600.5, 20, Vec2(), Vec2());
        // The centres are 22.5 apart and the radii add up to 22, a gap of 0.5. Being level, their
        // distance in x is the whole distance.
        PlaceBall(*arena, 522.5, 600.5, 2, Vec2(), Vec2());
        double deepest = -std::numeric_limits<double>::infinity();
        for (std::uint32_t a = 0; a < arena->circleCount; ++a) {
            for (std::uint32_t b = a + 1; b < arena->circleCount; ++b) {
                const Circle& ca = arena->circles[a];
                const Circle& cb = arena->circles[b];
                // Leaves out wall pairs, as DeepestOverlap does; their overlap at the corners
                // would hide the balls' figures.
                if (ca.fixed && cb.fixed) continue;
                deepest = std::max(deepest, ca.radius + cb.radius - Length(cb.motion.pos - ca.motion.pos));
            }
        }
        EXPECT_EQ(DeepestOverlap(*arena), deepest) << "seed " << seed;
    }
}

// ---- Runs -----------------------------------------------------------------

TEST(SimRun, DemoFreeFallKeepsEnergyAndCountsSteps) {
    // The fall is checked against the closed formula to 1e-9. That needs a step which is exact for
    // constant acceleration: a simple Euler step at 60 a second would be 0.5 * 100 * 1.5 / 60 =
    // 1.25 pixels off.
    auto arena = std::make_unique<Arena>();
    std::int64_t reported = 0;
    // The arguments are scene, balls and steps. The demo is given 0 balls, yet the summary counts
    // the one it starts with.
    const Summary s = RunScene(SceneOptions(Scene::Demo, 0, 90), *arena,
                               [&reported](std::int64_t done, double) { reported = done; });
    EXPECT_EQ(s.scene, "demo");
    EXPECT_EQ(s.balls, 1);
    EXPECT_EQ(s.steps, 90);
    EXPECT_EQ(reported, 90);
    EXPECT_DOUBLE_EQ(s.simulatedSeconds, 1.5);
    EXPECT_EQ(s.contacts, 0);  // the first touch of the floor comes after about 2 s
    // Without contacts each step takes a single pass.
    EXPECT_EQ(s.passes, 90u);
    EXPECT_LT(std::fabs(s.energyDrift), 1e-12);
    EXPECT_GT(s.wallSeconds, 0.0);
    EXPECT_DOUBLE_EQ(s.stepsPerSecond, 90 / s.wallSeconds);
    // Fell 0.5 * 100 * 1.5^2 = 112.5 pixels.
    EXPECT_NEAR(arena->circles[4].motion.pos.y, 384 + 112.5, 1e-9);
}

// Each click brings its own energy; a drift relative to the start alone would
// be of order one here, while ball-to-ball contacts conserve energy.
TEST(SimRun, ClickedBallsRaiseTheEnergyReference) {
    auto arena = std::make_unique<Arena>();
    // Twelve steps are 0 to 11, so the clicks before steps 0 and 6 both happen.
    const Summary s = RunScene(SceneOptions(Scene::Clicks, 2, 12), *arena);
    EXPECT_EQ(s.balls, 3);
    EXPECT_GT(std::fabs(s.energyEnd - s.energyStart), 0.5 * std::fabs(s.energyStart));
    // The worst drift stays tiny only if the energy of each click is added to the reference when
    // the ball appears.
    EXPECT_LT(std::fabs(s.worstEnergyDrift), 1e-9);
}

TEST(SimRun, TheChosenEngineSteps) {
    for (StepEngine engine : {StepEngine::Fast, StepEngine::Literal}) {
        // A new arena for each engine, so the second run cannot inherit the first one's setting.
        auto arena = std::make_unique<Arena>();
        Options o = SceneOptions(Scene::Gas, 5, 2);
        o.engine = engine;
        RunScene(o, *arena);
        EXPECT_EQ(arena->table.engine, engine);
    }
}

TEST(SimRun, ClicksStopWhenTheRunEnds) {
    auto arena = std::make_unique<Arena>();
    // Thirteen steps are 0 to 12, so the click before step 12 just happens, and two of the five
    // balls are never launched. One step fewer would leave only two clicks.
    const Summary s = RunScene(SceneOptions(Scene::Clicks, 5, 13), *arena);
    EXPECT_EQ(s.balls, 1 + 3);  // clicks before steps 0, 6 and 12
}

// ---- Engine output routing ----------------------------------------------

TEST(SimEngineOutput, DropsOrPassesOnTheEngineLinesAndClosesAnOpenLine) {
    // The inner braces matter: the routing ends when the EngineOutput is destroyed, and the
    // summary has to be printed after that to come through.
    EXPECT_EQ(Printed([] {
                  {
                      EngineOutput engine(false);
                      std::printf("1 collisions at time %le betweem (%u,%u) \n", 0.25, 4u, 3u);
                      EXPECT_EQ(engine.Bytes(), 49u);
                  }
                  std::printf("summary\n");
              }),
              "summary\n");
    EXPECT_EQ(Printed([] {
                  std::printf("before\n");
                  {
                      // Text printed before the routing starts has to stay in front of the
                      // engine's lines.
                      EngineOutput engine(true);
                      std::printf("1 collisions at time %le betweem (%u,%u) \n", 0.25, 4u, 3u);
                      // Leaves the line open; the destructor has to close it, or the summary would
                      // be stuck to this text.
                      std::printf("Correcting overlap.");
                  }
                  std::printf("summary\n");
              }),
              "before\n1 collisions at time 2.500000e-01 betweem (4,3) \nCorrecting overlap.\nsummary\n");
    EXPECT_EQ(Printed([] {
                  {
                      // Here the last line is already closed, and no empty line may be added.
                      EngineOutput engine(true);
                      std::printf("2 collisions at time 0.000000e+00 betweem (5,0) (6,0) \n");
                  }
                  std::printf("summary\n");
              }),
              "2 collisions at time 0.000000e+00 betweem (5,0) (6,0) \nsummary\n");
}

}  // namespace
