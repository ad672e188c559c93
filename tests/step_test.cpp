#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Printed.h"
#include "TestWorld.h"
#include "arena/Arena.h"
#include "resolver/Resolver.h"
#include "step/Gather.h"
#include "table/CollTable.h"

namespace {

// Records the hook's calls as (first slot, second slot) pairs, changing nothing.
std::vector<std::pair<int, int>> recordedCalls;
CollTable* recordedTable = nullptr;
void RecordingHook(Circle& first, Circle& second) {
    recordedCalls.emplace_back(recordedTable->FindSlot(&first), recordedTable->FindSlot(&second));
}

class StepTest : public ::testing::Test {
protected:
    void SetUp() override {
        responseHook = ResolveCollision;
        recordedCalls.clear();
    }
    void TearDown() override { responseHook = ResolveCollision; }

public:
    int CapturedStep(CollTable& table, double dt) {
        int count = 0;
        output = Printed([&] { count = table.Step(dt); });
        return count;
    }
    static bool FinitePosition(const Circle& c) { return std::isfinite(c.motion.pos.x) && std::isfinite(c.motion.pos.y); }
    std::string output;
};

TEST_F(StepTest, NonPositiveStepDoesNothing) {
    World w;
    w.table.Reset(2);
    Circle& a = w.Add(0, 0, 1, Vec2(1, 0));
    w.Add(2, 0, 1);  // touching and approaching
    for (double dt : {0.0, -1.0, -0.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(CapturedStep(w.table, dt), 0);
        EXPECT_EQ(output, "");
        EXPECT_EQ(a.motion.pos.x, 0.0);
        EXPECT_TRUE(w.table.anyDirty);
        EXPECT_TRUE(w.table.ctable[0].dirty);
    }
}

TEST_F(StepTest, NoContactMovesInClosedForm) {
    World w;
    w.table.Reset(2);
    const double dt = 1.0 / 60.0;
    Circle& a = w.Add(0, 0, 1, Vec2(0, 0), Vec2(0, -100));
    Circle& b = w.Add(1000, 0, 1, Vec2(3, 0.5), Vec2(7, 0));
    EXPECT_EQ(CapturedStep(w.table, dt), 0);
    EXPECT_EQ(output, "");
    // pos + (vel*t + 0.5*((acc*t)*t)), in that order: one ulp away from -100/7200.
    EXPECT_EQ(a.motion.pos.y, 0.5 * ((-100 * dt) * dt));
    EXPECT_NE(a.motion.pos.y, -100.0 / 7200.0);
    EXPECT_EQ(a.motion.vel.y, -100 * dt);
    EXPECT_EQ(b.motion.pos.x, 1000 + (3 * dt + 0.5 * ((7 * dt) * dt)));
    EXPECT_EQ(b.motion.pos.y, 0.5 * dt);
    EXPECT_EQ(b.motion.vel.x, 3 + 7 * dt);
    EXPECT_LT(w.table.ctable[0].time, 0.0);  // the fast engine keeps only the sign of "no contact"
    EXPECT_FALSE(w.table.anyDirty);
}

TEST_F(StepTest, ContactExactlyAtTheEndOfTheStep) {
    World w;
    w.table.Reset(2);
    Circle& a = w.Add(0, 0, 1, Vec2(16, 0));
    Circle& b = w.Add(10, 0, 1);  // meets a after exactly 0.5 s
    EXPECT_EQ(CapturedStep(w.table, 0.5), 1);
    EXPECT_EQ(output, "1 collisions at time 5.000000e-01 betweem (1,0) \n");
    EXPECT_EQ(a.motion.pos.x, 8.0);
    EXPECT_EQ(a.motion.vel.x, 0.0);  // equal masses swap their velocities
    EXPECT_EQ(b.motion.vel.x, 16.0);
    EXPECT_TRUE(w.table.anyDirty);   // recomputed at the start of the next step
}

// Contacts at the same instant are gathered in one pass, printed on one line
// and handed to the hook in ctable order (up to 16 of them), the higher slot
// first; by either engine.
TEST_F(StepTest, SimultaneousContactsShareOneLineInTableOrder) {
    struct Case {
        const char* what;
        void (*build)(World&);
        double dt;
        const char* line;  // the first line printed
        std::vector<std::pair<int, int>> calls;  // the first calls of the hook
    };
    // More than 16 equal times leave the standard unstable sort in an order
    // of its own: that of SortByTime on the pairs in ctable order.
    std::vector<PairEntry> eighteen(18);
    std::vector<PairEntry*> sorted;
    for (int k = 0; k < 18; ++k) {
        eighteen[k].i = 2 * k + 1;
        eighteen[k].j = 2 * k;
        eighteen[k].time = 1.0;
        sorted.push_back(&eighteen[k]);
    }
    SortByTime(sorted);
    std::vector<std::pair<int, int>> eighteenPairs;
    std::string eighteenLine = "18 collisions at time 1.000000e+00 betweem ";
    for (const PairEntry* e : sorted) {
        eighteenPairs.emplace_back(e->i, e->j);
        eighteenLine += "(" + std::to_string(e->i) + "," + std::to_string(e->j) + ") ";
    }
    const Case cases[] = {
        {"a ball struck from both sides", StruckFromBothSides, 0.5,
         "2 collisions at time 5.000000e-01 betweem (1,0) (2,1) ", {{1, 0}, {2, 1}}},
        {"two pairs", [](World& w) { SymmetricPairs(w, 2); }, 2.0,
         "2 collisions at time 1.000000e+00 betweem (1,0) (3,2) ", {{1, 0}, {3, 2}}},
        {"eighteen pairs", [](World& w) { SymmetricPairs(w, 18); }, 2.0, eighteenLine.c_str(), eighteenPairs},
    };
    for (const Case& c : cases) {
        for (const StepEngine engine : {StepEngine::Fast, StepEngine::Literal}) {
            SCOPED_TRACE(std::string(c.what) + (engine == StepEngine::Fast ? ", fast" : ", literal"));
            World w;
            w.table.engine = engine;
            c.build(w);
            responseHook = RecordingHook;
            recordedTable = &w.table;
            recordedCalls.clear();
            EXPECT_EQ(CapturedStep(w.table, c.dt), static_cast<int>(c.calls.size()));
            EXPECT_EQ(output.substr(0, output.find('\n')), c.line);
            EXPECT_EQ(recordedCalls, c.calls);
        }
    }
}

TEST_F(StepTest, ContactNowIsHandledWithoutMovingThenTheStepGoesOn) {
    World w;
    w.table.Reset(2);
    Circle& a = w.Add(0, 0, 1, Vec2(1, 0));
    Circle& b = w.Add(2, 0, 1);
    EXPECT_EQ(CapturedStep(w.table, 0.25), 1);
    EXPECT_EQ(output, "1 collisions at time 0.000000e+00 betweem (1,0) \n");
    // Velocities swapped at time 0, then the whole step is still taken.
    EXPECT_EQ(a.motion.pos.x, 0.0);
    EXPECT_EQ(b.motion.pos.x, 2.25);
}

TEST_F(StepTest, InactiveCircleStaysButIsRespondedTo) {
    World w;
    w.table.Reset(2);
    Circle& a = w.Add(0, 0, 1, Vec2(16, 0));
    Circle& b = w.Add(10, 0, 1, Vec2(), Vec2(0, 0));
    b.active = false;
    EXPECT_EQ(CapturedStep(w.table, 1.0), 1);
    EXPECT_EQ(b.motion.pos.x, 10.0);
    EXPECT_EQ(b.motion.vel.x, 16.0);  // got a's velocity but was not advanced
    EXPECT_EQ(a.motion.vel.x, 0.0);
}

TEST_F(StepTest, TooManyCollisionsIsReportedPerPassAndResetEachStep) {
    World w;
    w.table.Reset(15);
    for (int k = 0; k < 15; ++k) w.Add(100.0 * k, 0, 1);
    w.table.RefreshDirtyPairs();
    for (PairEntry& e : w.table.ctable) e.time = 0.25;  // 105 contacts at once
    responseHook = RecordingHook;
    recordedTable = &w.table;

    EXPECT_EQ(CapturedStep(w.table, 0.5), 105);
    const std::string tooMany = "Too many collisions to handle.\n";
    const std::size_t lineEnd = output.find('\n');
    ASSERT_NE(lineEnd, std::string::npos);
    EXPECT_EQ(output.rfind("105 collisions at time 2.500000e-01 betweem (", 0), 0u);
    EXPECT_EQ(output.substr(lineEnd + 1), tooMany + tooMany);  // this pass and the next
    EXPECT_EQ(recordedCalls.size(), 105u);

    for (PairEntry& e : w.table.ctable) e.time = 0.25;
    EXPECT_EQ(CapturedStep(w.table, 0.125), 0);
    EXPECT_EQ(output, "");
}

TEST_F(StepTest, NaNTimeGetsNoResponse) {
    World w;
    w.table.Reset(3);
    for (int k = 0; k < 3; ++k) w.Add(100.0 * k, 0, 1);
    w.table.RefreshDirtyPairs();
    w.table.ctable[0].time = 0.25;
    w.table.ctable[1].time = std::numeric_limits<double>::quiet_NaN();
    responseHook = RecordingHook;
    recordedTable = &w.table;
    // The NaN entry stays NaN after the shift, so the next pass gathers it
    // alone, takes NaN as its time and ends the step.
    EXPECT_EQ(CapturedStep(w.table, 0.5), 3);
    EXPECT_EQ(output,
              "2 collisions at time 2.500000e-01 betweem (1,0) (2,0) \nHouston we have a problem.\n"
              "1 collisions at time nan betweem (2,0) \nHouston we have a problem.\n");
    const std::vector<std::pair<int, int>> expected = {{1, 0}};
    EXPECT_EQ(recordedCalls, expected);
}

TEST_F(StepTest, GatherKeepsTheEarliestTimeOnlyAndTheLimit) {
    CollTable table;
    table.Reset(4);
    const double times[] = {0.5, -0.1, 0.2, 0.7, 0.2, 0.2};
    for (int p = 0; p < 6; ++p) table.ctable[p].time = times[p];
    std::vector<PairEntry*> list = table.GatherEarliestPairs(1.0);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], &table.ctable[2]);
    EXPECT_EQ(list[1], &table.ctable[4]);
    EXPECT_EQ(list[2], &table.ctable[5]);
    EXPECT_TRUE(table.GatherEarliestPairs(0.1).empty());
    list = table.GatherEarliestPairs(0.2);  // a time equal to the limit is gathered
    EXPECT_EQ(list.size(), 3u);
}

TEST_F(StepTest, RefreshSkipsEmptySlotsAndClearsMarks) {
    World w;
    w.table.Reset(3);
    w.Add(0, 0, 1, Vec2(16, 0));
    w.Add(10, 0, 1);  // slot 2 stays empty
    w.table.ctable[1].time = -7;
    w.table.RefreshDirtyPairs();
    EXPECT_EQ(w.table.ctable[0].time, 0.5);
    EXPECT_EQ(w.table.ctable[1].time, -7);
    EXPECT_EQ(w.table.ctable[2].time, -1);
    for (const PairEntry& e : w.table.ctable) EXPECT_FALSE(e.dirty);
    EXPECT_FALSE(w.table.anyDirty);
}

// Stalls that would never end if every gathered pair were gathered again.
TEST_F(StepTest, EndsWhenContactsChangeNothing) {
    struct Case {
        const char* what;
        ResponseHook hook;
        bool fixed;
    };
    const Case cases[] = {
        {"no response", nullptr, false},
        {"two fixed circles", ResolveCollision, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        w.table.Reset(2);
        Circle& a = w.Add(0, 0, 1, Vec2(16, 0));
        Circle& b = w.Add(10, 0, 1);
        a.fixed = b.fixed = c.fixed;
        responseHook = c.hook;
        EXPECT_EQ(CapturedStep(w.table, 1.0), 1);
        EXPECT_EQ(output, "1 collisions at time 5.000000e-01 betweem (1,0) \n");
        EXPECT_EQ(a.motion.pos.x, 16.0);  // passed through: nothing responded
    }
}

// A response that marks the pair dirty but changes nothing keeps finding the
// same contact at time 0.
void NotifyOnlyHook(Circle& first, Circle& second) {
    first.owner->OnCircleChanged(&first);
    second.owner->OnCircleChanged(&second);
}

TEST_F(StepTest, EndsWhenResponsesKeepFindingContactsNow) {
    World w;
    w.table.Reset(2);
    Circle& a = w.Add(0, 0, 1, Vec2(1, 0));
    w.Add(2, 0, 1);
    responseHook = NotifyOnlyHook;
    const int count = CapturedStep(w.table, 0.5);
    EXPECT_GT(count, 1000);
    EXPECT_EQ(a.motion.pos.x, 0.5);  // the rest of the step was still taken
}

// Balls stacked on the bottom wall, each pressed down by the ones above.
TEST_F(StepTest, StackPressedAgainstAWallKeepsStepping) {
    Arena arena;
    BuildWalls(arena);
    const double wallTop = 1920 - 1260.6537986299013;
    for (int k = 0; k < 6; ++k) PlaceBall(arena, 512, wallTop - 11.001 - 20.001 * k, 10, Vec2(), Vec2(0, 100));
    ::testing::internal::CaptureStdout();
    for (int step = 0; step < 600; ++step) arena.table.Step(kFrameTime);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(EscapeCount(arena), 0);
    for (int k = 4; k < 10; ++k) EXPECT_LT(arena.circles[k].motion.pos.y, wallTop);
}

// Steps that would take from hundreds of millions of passes to 1e16, each
// pass still taking a little time off the remaining time, so that the guard
// against passes that take none never fires. All found by fuzzing. A pass
// that takes less than dt * 2^-40 counts as stalled, like one that takes
// nothing (10 000 in a row end the step), no Step runs more than 200 000
// passes, and an inactive circle's pairs are timed as if it were at rest.
struct EndlessStepCase {
    const char* what;
    // Builds the world and brings it, by Steps of its own, to the Step that
    // must end; returns the circle whose position must stay finite.
    Circle& (*build)(World& w, StepTest& test);
    std::uint64_t maxPasses;  // of that Step
    int minContacts;          // in that Step
};

// The hook of the inactive circle's case: the response, then circle 4
// gets the velocity (52, 0).
void SetFourthCircleHook(Circle& first, Circle& second) {
    thirdCircleChange = ThirdCircleChange{4, Vec2(52, 0), false};
    ThirdCircleHook(first, second);
}

const EndlessStepCase kEndlessSteps[] = {
    // A fixed point of mass 0, accelerating hard, pushes a ball: the
    // response cannot slow the ball, so each overlap pushes it out to exactly
    // the clearance distance, and the next contact comes after about 1e-18 s,
    // too little to move any position (about 1e16 passes).
    {"contacts too soon to move anything",
     [](World& w, StepTest&) -> Circle& {
         w.table.Reset(0);
         Circle& point = w.Add(27.437650967984219, -0.050074424643966595, 0,
                               Vec2(1892.678978505608, -3.1713093486998289), Vec2(65280, 4.0783078347238953e-08));
         point.fixed = true;
         return w.Add(50, 0.0011138916015625, 8);
     },
     20000, 0},
    // A point (radius 0, no mass) between two circles that a third,
    // accelerating hard, drives together bounces ever faster, down to
    // contacts 6.7e-18 s apart (about 1e15 passes; 29 073 with the mend).
    {"a point squeezed between two circles",
     [](World& w, StepTest&) -> Circle& {
         w.table.Reset(0);
         w.Add(-128, 0, 32, Vec2(), Vec2(100655104, 0));
         Circle& point = w.Add(-2.591796875, 0, 0);
         w.Add(-3, 0, 1);
         w.Add(0, 0, 1);
         w.Add(0, 0, 1);
         w.Add(-1, 74, 0.0004863739013671875);
         return point;
     },
     50000, 0},
    // A ball pinned against a fixed circle by a heavy one accelerating hard
    // is hit ever more often, each contact still far above dt * 2^-40 apart
    // (about 1e10 passes): the cap on the passes of one Step ends it.
    {"a pinned ball hit ever more often",
     [](World& w, StepTest& test) -> Circle& {
         w.table.Reset(0);
         w.Add(-100, 0, 32, Vec2(), Vec2(1e6, 0));
         Circle& pinned = w.Add(-30, 0, 1);
         w.Add(0, 0, 8).fixed = true;
         test.CapturedStep(w.table, 1.0 / 60);
         return pinned;
     },
     200001, 100001},
    // An inactive circle with an acceleration does not move, but its pairs'
    // times were computed from its motion: after this history its pair with
    // a ball at rest gets a contact every 2.5e-11 s that never comes closer
    // (about 7e8 passes; another circle moves meanwhile).
    {"contacts of an inactive circle that move nothing",
     [](World& w, StepTest& test) -> Circle& {
         w.table.Reset(0);
         Circle& c0 = w.Add(-0x1.fffffffffffffp+0, -0x1p-24, 1);
         w.Add(0, -76, 83);
         test.CapturedStep(w.table, 1.0 / 60);
         w.Add(16, 16, 16);
         w.Add(16, 16, 16);
         w.Add(0, 0, 1);
         w.Add(0, 36, 0x1p-20);
         Circle& c6 = w.Add(0, 0x1p-24, 0x1p-24);
         Circle& c7 = w.Add(0, 1, 0x1.fffff00000026p-25);
         for (int k = 0; k < 3; ++k) test.CapturedStep(w.table, 1.0 / 60);
         c6.active = false;
         c0.active = false;
         test.CapturedStep(w.table, 1.0 / 60);
         c7.SetAcceleration(-0x1p-24, -0x1.fffffffff00b4p+0);
         test.CapturedStep(w.table, 1.0 / 60);
         responseHook = SetFourthCircleHook;
         for (int k = 0; k < 2; ++k) test.CapturedStep(w.table, 1.0 / 60);
         c0.SetAcceleration(0x1.fep+20, 0x1.9p+5);
         return c0;
     },
     20000, 0},
};

TEST_F(StepTest, EndsWhenPassesKeepTakingAlmostNothing) {
    for (const EndlessStepCase& c : kEndlessSteps) {
        SCOPED_TRACE(c.what);
        World w;
        responseHook = ResolveCollision;
        Circle& watched = c.build(w, *this);
        const std::uint64_t before = w.table.passCount;
        const int contacts = CapturedStep(w.table, 1.0 / 60);
        EXPECT_LE(w.table.passCount - before, c.maxPasses);
        EXPECT_GE(contacts, c.minContacts);
        EXPECT_TRUE(FinitePosition(watched));
    }
}

}  // namespace
