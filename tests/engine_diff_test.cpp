// The fast Step against the literal one, side by side: after every Step the
// same bytes on standard output, the same result, the same hook calls in the
// same order, and every circle's position and velocity equal to the bit.

#include <cctype>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "SameBits.h"
#include "SceneOptions.h"
#include "TestWorld.h"
#include "arena/Arena.h"
#include "lockstep/Lockstep.h"
#include "lockstep/Resync.h"
#include "resolver/Resolver.h"
#include "scenes/Options.h"
#include "scenes/Scenes.h"
#include "table/CollTable.h"

namespace {

class EngineDiffTest : public ::testing::Test {
protected:
    void SetUp() override {
        responseHook = ResolveCollision;
        restitution = 1.0;
    }
    void TearDown() override {
        responseHook = ResolveCollision;
        restitution = 1.0;
    }
};

// --- The arena's scenes -----------------------------------------------------

// Once with the hook's calls captured (a wrapped hook: every circle written
// back before each call) and once with the response itself, which Step
// trusts to read only its two circles.
void CompareScene(Scene scene, int balls, int steps) {
    const Options options = SceneOptions(scene, balls, steps);
    for (const HookCalls hookCalls : {HookCalls::Captured, HookCalls::NotCaptured}) {
        SCOPED_TRACE(hookCalls == HookCalls::Captured ? "hook calls captured" : "the response unwrapped");
        const LockstepSummary summary = RunLockstep(options, hookCalls);
        EXPECT_EQ(summary.difference, "");
        EXPECT_EQ(summary.steps, steps);
        EXPECT_GT(summary.contacts, 0);  // a comparison of nothing would prove nothing
    }
}

TEST_F(EngineDiffTest, DemoScene) { CompareScene(Scene::Demo, 0, 600); }
TEST_F(EngineDiffTest, GasOf50) { CompareScene(Scene::Gas, 50, 900); }
TEST_F(EngineDiffTest, GasOf200) { CompareScene(Scene::Gas, 200, 600); }
TEST_F(EngineDiffTest, ThirtyClicks) { CompareScene(Scene::Clicks, 30, 900); }
// The demo's full capacity: every circle has hundreds of others near, and
// most of its pairs are far. A literal Step there scans two million entries
// in each of some 700 passes, some 40 s: one Step, the response unwrapped.
TEST_F(EngineDiffTest, GasOf1997OfRadius5) {
    Options options = SceneOptions(Scene::Gas, 1997, 1);
    options.radius = 5.0;
    const LockstepSummary summary = RunLockstep(options, HookCalls::NotCaptured);
    EXPECT_EQ(summary.difference, "");
    EXPECT_EQ(summary.steps, 1);
    EXPECT_GT(summary.contacts, 500);
}

// Run apart, each engine alone and the captured Steps compared afterwards, the
// engines agree as they do side by side, on the same contacts.
TEST_F(EngineDiffTest, EnginesRunApartAgreeAsSideBySide) {
    const Options options = SceneOptions(Scene::Clicks, 30, 400);
    const LockstepSummary apart = RunApart(options);
    EXPECT_EQ(apart.difference, "");
    EXPECT_EQ(apart.steps, options.steps);
    EXPECT_GT(apart.contacts, 0);
    EXPECT_EQ(apart.contacts, RunLockstep(options, HookCalls::NotCaptured).contacts);
}

// What a Step prints is captured whole, Step after Step.
TEST_F(EngineDiffTest, ACapturedStepHoldsItsContactLines) {
    const std::unique_ptr<Arena> arena = SceneArena(SceneOptions(Scene::Gas, 200), StepEngine::Fast);
    for (int step = 0; step < 3; ++step) {
        const CapturedStep captured = CaptureStep(arena->table, kFrameTime);
        ASSERT_GT(captured.result, 0);
        int lines = 0;
        int contacts = 0;
        std::size_t at = 0;
        while ((at = captured.output.find(" collisions at time ", at)) != std::string::npos) {
            // The count stands right before; the response's own messages
            // may share the line.
            std::size_t start = at;
            while (start > 0 && std::isdigit(static_cast<unsigned char>(captured.output[start - 1]))) --start;
            contacts += std::stoi(captured.output.substr(start, at - start));
            ++lines;
            ++at;
        }
        EXPECT_GT(lines, 0);
        EXPECT_EQ(contacts, captured.result) << captured.output;
    }
}

// A difference is found and told: the comparison is not blind.
TEST_F(EngineDiffTest, ADifferenceIsReported) {
    const Options options = SceneOptions(Scene::Gas, 20);
    const std::unique_ptr<Arena> a = SceneArena(options, StepEngine::Fast);
    const std::unique_ptr<Arena> b = SceneArena(options, StepEngine::Fast);
    b->circles[7].motion.pos.x = std::nextafter(b->circles[7].motion.pos.x, 1e9);
    const CapturedStep ra = CaptureStep(a->table, kFrameTime);
    const CapturedStep rb = CaptureStep(b->table, kFrameTime);
    EXPECT_EQ(StepDifference(CirclesInUse(*a), CirclesInUse(*b), ra, rb).rfind("circle 7: ", 0), 0u);
}

// --- Small hand-made worlds -------------------------------------------------


struct Case {
    const char* what;
    std::function<void(World&)> build;
    ResponseHook hook = ResolveCollision;
    double restitution = 1.0;
    double dt = 1.0 / 60.0;
    int steps = 120;
    // Run between Steps on both worlds alike, with the step number.
    std::function<void(World&, int)> between = nullptr;
};

// Balls in a box of four fixed circles under a common acceleration.
void Box(World& w, int n, Vec2 acc) {
    w.table.Reset(4);
    const double big = 1000;
    Circle& left = w.Add(-big, 200, big);
    Circle& right = w.Add(400 + big, 200, big);
    Circle& top = w.Add(200, -big, big);
    Circle& bottom = w.Add(200, 400 + big, big);
    for (Circle* wall : {&left, &right, &top, &bottom}) wall->fixed = true;
    for (int k = 0; k < n; ++k) {
        const double x = 40 + (k % 8) * 40, y = 40 + (k / 8) * 40;
        w.Add(x, y, 8 + (k % 3), Vec2(37.0 * ((k * 7) % 11) - 180, 29.0 * ((k * 5) % 13) - 170), acc);
    }
}

// Balls of radius 8 to 10 in a lattice, 40 pixels apart, in a box of 400 x
// 400 or on their own: enough slots that every circle has near and far
// partners.
void Crowd(World& w, int n, Vec2 acc, bool walls) {
    if (walls) {
        Box(w, n, acc);
        return;
    }
    w.table.Reset(0);
    for (int k = 0; k < n; ++k) {
        const double x = 40 + (k % 8) * 40, y = 40 + (k / 8) * 40;
        w.Add(x, y, 8 + (k % 3), Vec2(37.0 * ((k * 7) % 11) - 180, 29.0 * ((k * 5) % 13) - 170), acc);
    }
}

// The circle in slot 2 (the box's top wall, free to move) is pushed along
// by every contact.
void PushSlotTwoHook(Circle& first, Circle& second) {
    thirdCircleChange = ThirdCircleChange{2, Vec2(1.5, -0.25), true};
    ThirdCircleHook(first, second);
}

const Case kCases[] = {
    {"two simultaneous contacts", [](World& w) { SymmetricPairs(w, 2); }},
    {"eighteen simultaneous contacts", [](World& w) { SymmetricPairs(w, 18); }},
    {"a ball struck from both sides at once", StruckFromBothSides},
    {"a NaN velocity",
     [](World& w) {
         Box(w, 12, Vec2(0, 50));
         // An acceleration of its own: a NaN position with no relative
         // acceleration would end the program on the time of contact's assert.
         w.circles[6].motion.vel.x = std::numeric_limits<double>::quiet_NaN();
         w.circles[6].motion.acc = Vec2(3, 41);
     },
     ResolveCollision, 1.0, 1.0 / 60.0, 30},
    {"no response", [](World& w) { Box(w, 20, Vec2(0, 80)); }, nullptr},
    {"restitution one half", [](World& w) { Box(w, 20, Vec2(0, 80)); }, ResolveCollision, 0.5},
    {"an inactive circle",
     [](World& w) {
         Box(w, 20, Vec2(0, 80));
         w.circles[9].active = false;
     }},
    {"a fixed circle that moves",
     [](World& w) {
         Box(w, 16, Vec2(0, 60));
         Circle& mover = w.Add(200, 300, 30, Vec2(40, -25), Vec2(0, 10));
         mover.fixed = true;
     }},
    {"two touching fixed circles",
     [](World& w) {
         w.table.Reset(3);
         Circle& a = w.Add(0, 0, 10, Vec2(5, 0));
         Circle& b = w.Add(20, 0, 10);
         a.fixed = b.fixed = true;
         w.Add(60, 0, 5, Vec2(-30, 0));
     }},
    {"a hook that changes a third circle", [](World& w) { Box(w, 20, Vec2(0, 80)); }, PushSlotTwoHook},
    {"balls under different accelerations",
     [](World& w) {
         Box(w, 24, Vec2(0, 0));
         for (std::size_t k = 4; k < w.circles.size(); ++k) {
             w.circles[k].motion.acc = Vec2(((k * 3) % 7) * 20.0 - 60, ((k * 5) % 9) * 25.0 - 100);
         }
     },
     ResolveCollision, 1.0, 1.0 / 60.0, 300},
    {"a long step, many contacts in one call", [](World& w) { Box(w, 30, Vec2(0, 100)); }, ResolveCollision, 1.0,
     2.0, 3},
    {"a stalled step, with a contact due in the rest taken without contacts",
     [](World& w) {
         // A fixed point of no mass, accelerating hard, presses a ball: its
         // contacts come too close together to move anything, and after
         // the stall the step ends in one pass in which the pair below
         // would have met; its time is then past, not a contact.
         w.table.Reset(0);
         Circle& point = w.Add(27.437650967984219, -0.050074424643966595, 0, Vec2(1892.678978505608, -3.1713093486998289),
                               Vec2(65280, 4.0783078347238953e-08));
         point.fixed = true;
         w.Add(50, 0.0011138916015625, 8);
         w.Add(1000, 500, 5, Vec2(600, 0));
         w.Add(1020, 500, 5, Vec2(-600, 0));
     },
     ResolveCollision, 1.0, 1.0 / 60.0, 3},
    {"setters and a new ball between steps", [](World& w) { Box(w, 10, Vec2(0, 100)); }, ResolveCollision, 1.0,
     1.0 / 60.0, 240,
     [](World& w, int step) {
         if (step % 40 == 10) w.circles[5].SetVelocity(-120, 35);
         if (step % 40 == 30) w.circles[7].SetAcceleration(20, -90);
         if (step == 100) w.Add(200, 200, 6, Vec2(70, 80), Vec2(0, 100));
     }},
    // A relative acceleration tiny beside the speeds: the quartic's root at
    // 0.0117 s comes with the balls 650 pixels apart, before any bound the
    // fast engine could defer the pair to, and the literal engine takes it.
    // Set between steps, so that the fast engine times the pair itself.
    {"a quartic too ill-conditioned to bound",
     [](World& w) {
         w.table.Reset(0);
         w.Add(10560.35722923373, 0, 1);
         w.Add(11469.619898304163, 0, 1);
     },
     ResolveCollision, 1.0, 1.0 / 60.0, 3,
     [](World& w, int step) {
         if (step != 1) return;
         w.circles[0].SetVelocity(1687949.0824432441, 0);
         w.circles[1].SetVelocity(1666095.8750450963, 0);
         w.circles[1].SetAcceleration(0.00088846683502197266, 0);
     }},
    // Written straight into the circles, as the engine's users may: both
    // engines move each circle on from what it holds, and neither retimes
    // its pairs.
    // Off the left wall, its pair with the right wall is deferred while it
    // heads there; then its velocity is written straight back. Both engines
    // keep the time solved from its old path, and take that contact when it
    // comes: the fast one may not bound the pair again from the new path.
    {"a ball written directly away from the wall it was heading for",
     [](World& w) {
         Box(w, 0, Vec2());
         w.Add(60, 200, 8, Vec2(-100, 0), Vec2(0, 20));
     },
     ResolveCollision, 1.0, 1.0 / 60.0, 300,
     [](World& w, int step) {
         if (step == 60) w.circles[4].motion.vel = Vec2(-100, 0);
     }},
    // Found by the step fuzzer. A ball falling onto a large one, its pair
    // deferred seconds ahead; then its acceleration written directly and two
    // balls added before the next Step, so that the table grows and the fast
    // engine takes every slot afresh. Both engines keep the time solved from
    // the old path and take that contact when it comes, the ball far away.
    {"an acceleration written directly, then the table grown",
     [](World& w) {
         w.table.Reset(0);
         w.Add(0, 3, 1, Vec2(), Vec2(0, 6));
         w.Add(0, 923.59375, 259.59375);
     },
     ResolveCollision, 1.0, 1.0, 20,
     [](World& w, int step) {
         if (step != 3) return;
         w.circles[0].motion.acc = Vec2(-80, 0);
         w.Add(500, -500, 5);
         w.Add(-500, -500, 5);
     }},
    // A slot listed as changed, then the table reset to fewer slots and
    // filled anew: the list of changed slots must not outlive the reset.
    {"a table reset to fewer slots and filled again", [](World& w) { Box(w, 6, Vec2(0, 100)); },
     ResolveCollision, 1.0, 1.0 / 60.0, 60,
     [](World& w, int step) {
         if (step != 20) return;
         // The new circles come where the listed one was: a slot taken from
         // the stale list would meet them at once.
         const Vec2 at = w.circles[9].motion.pos;
         w.circles[9].SetVelocity(0, 0);
         w.table.Reset(2);
         w.Add(at.x + 25, at.y, 10, Vec2(-50, 0));
         w.Add(at.x - 25, at.y, 10, Vec2(50, 0));
     }},
    {"a ball meeting three coincident balls at once",
     [](World& w) {
         w.table.Reset(0);
         w.Add(0, 0, 8, Vec2(150, 0));
         // Out of its cells at first: only the ball, as it comes, times its
         // pairs with them, and finds the three at the same instant.
         for (int k = 0; k < 3; ++k) w.Add(100, 3, 0.5);
     },
     ResolveCollision, 1.0, 1.0 / 60.0, 60},
    {"positions and velocities written directly between steps", [](World& w) { Box(w, 10, Vec2(0, 100)); },
     ResolveCollision, 1.0, 1.0 / 60.0, 240,
     [](World& w, int step) {
         if (step % 30 == 5) w.circles[6].motion.pos.x += 0.25;
         if (step % 30 == 15) w.circles[8].motion.vel = Vec2(-w.circles[8].motion.vel.y, 90);
         if (step % 30 == 25) w.circles[9].motion.vel.x = -0.0;
     }},
};

// Worlds of 70 balls and more, where a circle's pairs split into near and
// far ones, with what can carry a circle far in one Step or off its path.
const Case kCrowdedCases[] = {
    {"a crowded box", [](World& w) { Crowd(w, 70, Vec2(0, 100), true); }},
    {"a ball crossing the box many times in one step",
     [](World& w) {
         Crowd(w, 70, Vec2(0, 100), true);
         w.Add(200, 385, 3, Vec2(30000, 170));
     }},
    {"balls leaving in every direction, no walls",
     [](World& w) {
         Crowd(w, 80, Vec2(0, 0), false);
         // Three fast ones go far out, past any rectangle the balls began in.
         w.circles[5].motion.vel = Vec2(-9000, 0);
         w.circles[40].motion.vel = Vec2(0, 12000);
         w.circles[77].motion.vel = Vec2(7000, -7000);
     },
     ResolveCollision, 1.0, 1.0 / 60.0, 240},
    {"a ball far larger than the rest",
     [](World& w) {
         Crowd(w, 70, Vec2(0, 100), true);
         w.Add(200, 150, 90, Vec2(60, -40), Vec2(0, 100));
     }},
    {"a crowd under different accelerations",
     [](World& w) {
         Crowd(w, 72, Vec2(0, 0), true);
         for (std::size_t k = 4; k < w.circles.size(); ++k) {
             w.circles[k].motion.acc = Vec2(((k * 3) % 7) * 20.0 - 60, ((k * 5) % 9) * 25.0 - 100);
         }
     }},
    {"a crowd written directly between steps", [](World& w) { Crowd(w, 70, Vec2(0, 100), true); },
     ResolveCollision, 1.0, 1.0 / 60.0, 240,
     [](World& w, int step) {
         // Moved off the path its pending pairs were timed on, stopped for
         // a Step: neither engine retimes anything for it.
         if (step % 20 == 3) w.circles[10].motion.pos.x += 1.5;
         if (step % 20 == 9) w.circles[33].motion.vel = Vec2(-w.circles[33].motion.vel.y, 400);
         if (step % 20 == 15) w.circles[50].active = false;
         if (step % 20 == 16) w.circles[50].active = true;
     }},
    {"setters and new balls in a crowd", [](World& w) { Crowd(w, 66, Vec2(0, 100), true); }, ResolveCollision, 1.0,
     1.0 / 60.0, 240,
     [](World& w, int step) {
         if (step % 30 == 10) w.circles[15].SetVelocity(-320, 35);
         if (step % 30 == 20) w.circles[27].SetAcceleration(20, -90);
         if (step % 50 == 25) w.Add(200, 200, 6, Vec2(70, 80), Vec2(0, 100));
     }},
    {"a crowd reset to fewer slots and filled again", [](World& w) { Crowd(w, 70, Vec2(0, 100), true); },
     ResolveCollision, 1.0, 1.0 / 60.0, 90,
     [](World& w, int step) {
         if (step != 40) return;
         const Vec2 at = w.circles[30].motion.pos;
         w.circles[30].SetVelocity(0, 0);
         w.table.Reset(3);
         w.Add(at.x + 25, at.y, 10, Vec2(-50, 0));
         w.Add(at.x - 25, at.y, 10, Vec2(50, 0));
         w.Add(at.x, at.y + 40, 10, Vec2(0, -50));
     }},
};

// Both engines through one case, compared after every Step.
void CompareCase(const Case& c, HookCalls hookCalls) {
    World fast, literal;
    fast.table.engine = StepEngine::Fast;
    literal.table.engine = StepEngine::Literal;
    c.build(fast);
    c.build(literal);
    restitution = c.restitution;
    int contacts = 0;
    for (int step = 0; step < c.steps; ++step) {
        if (c.between) {
            c.between(fast, step);
            c.between(literal, step);
        }
        responseHook = c.hook;
        const CapturedStep f = CaptureStep(fast.table, c.dt, hookCalls);
        const CapturedStep l = CaptureStep(literal.table, c.dt, hookCalls);
        contacts += l.result;
        const std::string difference = StepDifference(fast.All(), literal.All(), f, l);
        ASSERT_EQ(difference, "") << "step " << step;
    }
    EXPECT_GT(contacts, 0);
    restitution = 1.0;
}

// Every case twice: with the hook's calls captured, and with the response
// unwrapped, which runs on the path Step keeps for it.
void CompareCases(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->what);
        for (const HookCalls hookCalls : {HookCalls::Captured, HookCalls::NotCaptured}) {
            SCOPED_TRACE(hookCalls == HookCalls::Captured ? "hook calls captured" : "hook unwrapped");
            CompareCase(*c, hookCalls);
        }
    }
}

TEST_F(EngineDiffTest, HandMadeCases) { CompareCases(std::begin(kCases), std::end(kCases)); }

TEST_F(EngineDiffTest, CrowdedCases) { CompareCases(std::begin(kCrowdedCases), std::end(kCrowdedCases)); }

// Switching engines between Steps keeps the results of either.
TEST_F(EngineDiffTest, SwitchingEnginesMidRun) {
    const Options options = SceneOptions(Scene::Gas, 60);
    const std::unique_ptr<Arena> switching = SceneArena(options, StepEngine::Fast);
    const std::unique_ptr<Arena> literal = SceneArena(options, StepEngine::Literal);
    for (int step = 0; step < 300; ++step) {
        switching->table.engine = (step / 25) % 2 == 0 ? StepEngine::Fast : StepEngine::Literal;
        const CapturedStep f = CaptureStep(switching->table, kFrameTime);
        const CapturedStep l = CaptureStep(literal->table, kFrameTime);
        ASSERT_EQ(StepDifference(CirclesInUse(*switching), CirclesInUse(*literal), f, l), "") << "step " << step;
    }
}

// SyncTimes brings ctable to what the literal engine's holds: every time of
// a contact ahead (and every NaN) to the bit, every other time negative.
TEST_F(EngineDiffTest, SyncTimesWritesEveryTimeTheScheduleKeeps) {
    const Options options = SceneOptions(Scene::Clicks, 12);
    const std::unique_ptr<Arena> fast = SceneArena(options, StepEngine::Fast);
    const std::unique_ptr<Arena> literal = SceneArena(options, StepEngine::Literal);
    ClickFeeder fastClicks(options.balls, options.seed), literalClicks(options.balls, options.seed);
    int ahead = 0;
    for (int step = 0; step < 240; ++step) {
        fastClicks.BeforeStep(*fast, step);
        literalClicks.BeforeStep(*literal, step);
        CaptureStep(fast->table, kFrameTime);
        CaptureStep(literal->table, kFrameTime);
        if (step % 30 != 29) continue;
        fast->table.SyncTimes();
        const std::vector<PairEntry>& f = fast->table.ctable;
        const std::vector<PairEntry>& l = literal->table.ctable;
        ASSERT_EQ(f.size(), l.size());
        for (std::size_t k = 0; k < l.size(); ++k) {
            if (l[k].time >= 0 || std::isnan(l[k].time)) {
                ++ahead;
                ASSERT_TRUE(SameBits(f[k].time, l[k].time)) << "entry " << k << " step " << step;
            } else {
                ASSERT_LT(f[k].time, 0.0) << "entry " << k << " step " << step;
            }
            ASSERT_EQ(f[k].dirty, l[k].dirty) << "entry " << k << " step " << step;
        }
    }
    EXPECT_GT(ahead, 0);
}


// A contact of two fixed circles changes neither, and its pair is consumed
// until one of them changes. A Reset makes every pair new: new circles in
// the slots of a consumed pair, placed touching, are taken at once. The
// engines keep their own tables here, since a resynchronised comparison asks
// the event engine which pairs it holds consumed.
TEST_F(EngineDiffTest, AResetFreesConsumedPairsInEveryEngine) {
    std::vector<int> literalCounts;
    for (const StepEngine engine : {StepEngine::Literal, StepEngine::Fast, StepEngine::Event}) {
        World w;
        w.table.engine = engine;
        w.table.Reset(2);
        Circle& a = w.Add(0, 0, 10, Vec2(5, 0));
        Circle& b = w.Add(20, 0, 10);
        a.fixed = b.fixed = true;
        std::vector<int> counts;
        for (int step = 0; step < 6; ++step) {
            if (step == 3) {
                w.table.Reset(2);
                Circle& c = w.Add(100, 0, 10, Vec2(5, 0));
                Circle& d = w.Add(120, 0, 10);
                c.fixed = d.fixed = true;
            }
            counts.push_back(CaptureStep(w.table, 1.0 / 60.0, HookCalls::NotCaptured).result);
        }
        if (engine == StepEngine::Literal) {
            literalCounts = counts;
            // Taken before the Reset and again right after it.
            EXPECT_GT(counts[0], 0);
            EXPECT_GT(counts[3], 0);
        } else {
            EXPECT_EQ(counts, literalCounts) << "engine " << static_cast<int>(engine);
        }
    }
}

// A Reset to fewer slots, then a circle added again in a slot past the
// new end, in the state it had there before the Reset: it is new to the
// table, and must be met. (The event engine once took it for unchanged since
// its last Step, and left it out of its grid.)
TEST_F(EngineDiffTest, ACircleAddedAgainAfterAResetIsMet) {
    for (const StepEngine engine : {StepEngine::Literal, StepEngine::Fast, StepEngine::Event}) {
        SCOPED_TRACE(static_cast<int>(engine));
        World w;
        w.table.engine = engine;
        w.table.Reset(3);
        Circle& a = w.Add(0, 0, 10);
        Circle& b = w.Add(-100, 0, 10);
        Circle& c = w.Add(50, 0, 10);
        EXPECT_EQ(CaptureStep(w.table, 0.1, HookCalls::NotCaptured).result, 0);
        w.table.Reset(2);
        w.table.AddCircle(&a);
        w.table.AddCircle(&b);
        EXPECT_EQ(CaptureStep(w.table, 0.1, HookCalls::NotCaptured).result, 0);
        w.table.AddCircle(&c);
        a.SetVelocity(600, 0);
        const CapturedStep step = CaptureStep(w.table, 0.1);
        EXPECT_EQ(step.result, 1);
        EXPECT_EQ(step.hookCalls, (std::vector<std::pair<int, int>>{{2, 0}}));
    }
}

// --- The event engine, resynchronised before every Step -----------------------

// Its physics is the same, its rounding is not: before every Step its circles
// are copied into a fresh table of the reference engine, and after the Step
// both must hold the same contacts (pairs in order, ties within rounding
// aside), the same hook calls, and states within the tolerances. The worst
// differences are printed.
void ResyncScene(const char* what, Options options, StepEngine reference) {
    SCOPED_TRACE(what);
    const std::unique_ptr<Arena> arena = SceneArena(options, StepEngine::Event);
    ClickFeeder clicks(options.scene == Scene::Clicks ? options.balls : 0, options.seed);
    ResyncSummary summary;
    for (std::int64_t step = 0; step < options.steps && summary.difference.empty(); ++step) {
        clicks.BeforeStep(*arena, step);
        ResyncStep(arena->table, kFrameTime, reference, summary);
    }
    EXPECT_EQ(summary.difference, "");
    EXPECT_EQ(summary.steps, options.steps);
    EXPECT_GT(summary.contacts, 0);
    std::printf("%s: %s\n", what, Describe(summary).c_str());
}

TEST_F(EngineDiffTest, EventEngineResyncedOnTheScenes) {
    ResyncScene("the demo", SceneOptions(Scene::Demo, 0, 600), StepEngine::Literal);
    ResyncScene("gas 50", SceneOptions(Scene::Gas, 50, 900), StepEngine::Literal);
    ResyncScene("gas 200", SceneOptions(Scene::Gas, 200, 600), StepEngine::Literal);
    ResyncScene("30 clicks", SceneOptions(Scene::Clicks, 30, 900), StepEngine::Literal);
}

// Too slow for the literal engine: the fast one, which gives its bits, stands in.
TEST_F(EngineDiffTest, EventEngineResyncedOnGasOf1997OfRadius5) {
    Options options = SceneOptions(Scene::Gas, 1997, 20);
    options.radius = 5.0;
    ResyncScene("gas 1997 of radius 5", options, StepEngine::Fast);
}

// The hand-made and crowded cases, but those where the engines part for a
// reason no tolerance can hold; each starts from states both engines agree
// on, and the first difference was traced:
// - "no response": balls pass into the walls and stay inside them. For a
//   pair overlapping by more than a pixel the time solver's answer depends
//   on the instant it is solved from (the quartic has roots where the
//   circles part as well as where they meet), and a fresh table solves the
//   pair from where it stands at that Step, the event engine from other
//   instants (a ball 19 px inside a wall: a contact at 0.0069 s from one).
// - "balls under different accelerations" and "a ball crossing the box many
//   times in one step": a ball without acceleration meets a fixed wall,
//   a contact taken at touching distance, and whether the response finds
//   the pair overlapping is decided by the last bit of the distance
//   (-1.1e-13 px in one engine, +1.1e-13 px in the other). Where it does,
//   the ball is moved a whole pixel out, and its later contacts follow from
//   there.
// - "a long step, many contacts in one call": one Step of 2 s and about a
//   hundred contacts, with no resynchronisation between them: each
//   contact's time carries the rounding of those before it. The matched
//   contacts part by up to 2.6e-11 s, and the 89th, at 1.93 s, no longer
//   matches; touching contacts with overlaps corrected in one engine only
//   come on the way.
// - "two touching fixed circles" and "a stalled step, with a contact due in
//   the rest taken without contacts": the event engine first times a pair
//   from the instant a crossing makes its circles neighbours, the literal
//   engine from the Step's start, and the last bits of the contact time part
//   (4 ulps in the second). A pair timed 1e-16 s into a Step and carried over
//   20 Steps is met 1.6e-16 s after the literal engine finds it exactly
//   touching, 7e-15 px inside, and its response moves the ball a whole pixel
//   out; a massless point and a ball end 7.9e-16 px outside the one-pixel
//   clearance in one engine and inside it in the other: outside, the pair is
//   met again 3e-19 s later, and again, until the stall rule ends the Step,
//   which the literal engine does too when given that state.
// - "a quartic too ill-conditioned to bound": the literal engine's root at
//   0.0117 s comes with the balls 650 px apart, an artefact of the solver;
//   the event engine rules the pair out by a true lower bound on its time
//   and never solves it.
TEST_F(EngineDiffTest, EventEngineResyncedOnTheCases) {
    const std::vector<std::string> parting = {
        "no response",
        "balls under different accelerations",
        "a long step, many contacts in one call",
        "a quartic too ill-conditioned to bound",
        "a ball crossing the box many times in one step",
        "two touching fixed circles",
        "a stalled step, with a contact due in the rest taken without contacts",
    };
    for (const Case* begin : {std::begin(kCases), std::begin(kCrowdedCases)}) {
        const Case* end = begin == std::begin(kCases) ? std::end(kCases) : std::end(kCrowdedCases);
        for (const Case* c = begin; c != end; ++c) {
            if (std::find(parting.begin(), parting.end(), c->what) != parting.end()) continue;
            SCOPED_TRACE(c->what);
            World world;
            world.table.engine = StepEngine::Event;
            c->build(world);
            restitution = c->restitution;
            ResyncSummary summary;
            for (int step = 0; step < c->steps && summary.difference.empty(); ++step) {
                if (c->between) c->between(world, step);
                responseHook = c->hook;
                ResyncStep(world.table, c->dt, StepEngine::Literal, summary);
            }
            restitution = 1.0;
            responseHook = ResolveCollision;
            EXPECT_EQ(summary.difference, "");
            std::printf("%s: %s\n", c->what, Describe(summary).c_str());
        }
    }
}

}  // namespace
