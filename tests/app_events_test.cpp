// The demo's event handling, driven with hand-made Allegro events: no display,
// no Allegro call. Stepping is observed through the first ball, which falls
// freely from rest under (0, 100) for the first seconds.

#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

#include "app/EventLoop.h"
#include "scenes/Run.h"

namespace {

constexpr double kFirstBallY = 384.0;
// Where the first ball is after n steps of 1/60 s from rest: y = 384 + 100 t^2 / 2.
double FallenY(int steps) {
    const double t = steps / 60.0;
    return kFirstBallY + 50.0 * t * t;
}

ALLEGRO_EVENT MakeEvent(ALLEGRO_EVENT_TYPE type) {
    ALLEGRO_EVENT event{};
    event.type = type;
    return event;
}
ALLEGRO_EVENT Tick() { return MakeEvent(ALLEGRO_EVENT_TIMER); }
ALLEGRO_EVENT Close() { return MakeEvent(ALLEGRO_EVENT_DISPLAY_CLOSE); }
ALLEGRO_EVENT Key(ALLEGRO_EVENT_TYPE type, int keycode) {
    ALLEGRO_EVENT event = MakeEvent(type);
    event.keyboard.keycode = keycode;
    return event;
}
ALLEGRO_EVENT KeyDown(int keycode) { return Key(ALLEGRO_EVENT_KEY_DOWN, keycode); }
ALLEGRO_EVENT MoveTo(int x, int y) {
    ALLEGRO_EVENT event = MakeEvent(ALLEGRO_EVENT_MOUSE_AXES);
    event.mouse.x = x;
    event.mouse.y = y;
    return event;
}
ALLEGRO_EVENT Button(ALLEGRO_EVENT_TYPE type, unsigned button) {
    ALLEGRO_EVENT event = MakeEvent(type);
    event.mouse.button = button;
    return event;
}
ALLEGRO_EVENT Press(unsigned button) { return Button(ALLEGRO_EVENT_MOUSE_BUTTON_DOWN, button); }

// Hands out events batch by batch: Empty() turns true at the end of each
// batch. Running dry means the loop went on waiting where it should have
// ended, which fails the test and ends the loop with a close event.
class ScriptedSource {
public:
    explicit ScriptedSource(std::vector<std::vector<ALLEGRO_EVENT>> batches)
        : batches_(std::move(batches)) {}

    void Wait(ALLEGRO_EVENT& event) {
        if (batch_ >= batches_.size()) {
            ADD_FAILURE() << "the loop waited for an event after the last batch";
            event = Close();
            dry_ = true;
            return;
        }
        event = batches_[batch_][next_++];
    }
    bool Empty() {
        if (dry_) return true;
        if (next_ < batches_[batch_].size()) return false;
        ++batch_;
        next_ = 0;
        return true;
    }

private:
    std::vector<std::vector<ALLEGRO_EVENT>> batches_;
    std::size_t batch_ = 0;
    std::size_t next_ = 0;
    bool dry_ = false;
};

// What the loop showed at each frame.
struct FrameRecord {
    double firstBallY;
    std::uint32_t circleCount;
    bool clearEachFrame;
    std::int32_t ticksSinceFrame;
    bool paused;
    bool showFigures;
    Shown shown;
    bool showPhysics;
};

class EventLoopTest : public ::testing::Test {
protected:
    void SetUp() override { BuildArena(state.arena); }

    // Runs the real loop over the batches; returns its exit status.
    int Run(std::vector<std::vector<ALLEGRO_EVENT>> batches) {
        ScriptedSource source(std::move(batches));
        return RunEventLoop(state, source, [this](const AppState& s) {
            frames.push_back({s.arena.circles[4].motion.pos.y, s.arena.circleCount,
                              s.clearEachFrame, s.ticksSinceFrame, s.paused, s.showFigures, s.shown, s.showPhysics});
        });
    }

    const Circle& Ball(std::uint32_t k) const { return state.arena.circles[k]; }

    AppState state;
    std::vector<FrameRecord> frames;
};

TEST_F(EventLoopTest, FirstFrameComesBeforeAnyEventAndQuitEndsWithStatusZero) {
    EXPECT_EQ(Run({{KeyDown(ALLEGRO_KEY_ESCAPE)}}), 0);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].firstBallY, kFirstBallY);
    EXPECT_EQ(frames[0].circleCount, 5u);
    EXPECT_TRUE(frames[0].clearEachFrame);
}

TEST_F(EventLoopTest, WindowCloseEndsTheLoopLikeEscape) {
    EXPECT_EQ(Run({{Close()}}), 0);
    EXPECT_EQ(frames.size(), 1u);
}

TEST_F(EventLoopTest, TicksPiledUpAfterAFrameStepOnceAndGiveOneFrame) {
    EXPECT_EQ(Run({{Tick(), Tick(), Tick()}, {KeyDown(ALLEGRO_KEY_ESCAPE)}}), 0);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_NEAR(frames[1].firstBallY, FallenY(1), 1e-9);
    EXPECT_EQ(frames[1].ticksSinceFrame, 3);  // counted, then dropped
    EXPECT_NEAR(Ball(4).motion.vel.y, 100.0 / 60.0, 1e-9);
}

TEST_F(EventLoopTest, EachFrameLetsTheNextTickStepAgain) {
    Run({{Tick()}, {Tick(), Tick()}, {Tick()}, {KeyDown(ALLEGRO_KEY_ESCAPE)}});
    ASSERT_EQ(frames.size(), 4u);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_NEAR(frames[n].firstBallY, FallenY(n), 1e-9) << "frame " << n;
    }
    EXPECT_EQ(frames[2].ticksSinceFrame, 2);
}

TEST_F(EventLoopTest, RTogglesClearingAndDrawsAFrameWithoutStepping) {
    Run({{KeyDown(ALLEGRO_KEY_R)}, {KeyDown(ALLEGRO_KEY_R)}, {KeyDown(ALLEGRO_KEY_ESCAPE)}});
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_FALSE(frames[1].clearEachFrame);
    EXPECT_TRUE(frames[2].clearEachFrame);
    for (const FrameRecord& frame : frames) EXPECT_EQ(frame.firstBallY, kFirstBallY);
}

TEST_F(EventLoopTest, OnlyKeyDownCountsForR) {
    // A real key press brings KEY_DOWN, KEY_CHAR and KEY_UP; only the first toggles.
    Run({{KeyDown(ALLEGRO_KEY_R), Key(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_R),
          Key(ALLEGRO_EVENT_KEY_UP, ALLEGRO_KEY_R)},
         {KeyDown(ALLEGRO_KEY_ESCAPE)}});
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_FALSE(frames[1].clearEachFrame);
}

TEST_F(EventLoopTest, MouseMovementAloneNeitherDrawsNorSteps) {
    Run({{MoveTo(100, 200)}, {MoveTo(300, 400), MoveTo(700, 500)}, {KeyDown(ALLEGRO_KEY_ESCAPE)}});
    EXPECT_EQ(frames.size(), 1u);
    EXPECT_EQ(Ball(4).motion.pos.y, kFirstBallY);
    EXPECT_EQ(state.arena.mouseX, 700);
    EXPECT_EQ(state.arena.mouseY, 500);
}

TEST_F(EventLoopTest, OtherKeysAndEventsAreIgnored) {
    Run({{KeyDown(ALLEGRO_KEY_B), Key(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_ESCAPE),
          Key(ALLEGRO_EVENT_KEY_UP, ALLEGRO_KEY_ESCAPE),
          Button(ALLEGRO_EVENT_MOUSE_BUTTON_UP, 1), MakeEvent(ALLEGRO_EVENT_DISPLAY_SWITCH_OUT)},
         {KeyDown(ALLEGRO_KEY_ESCAPE)}});
    // Had any of them quit, the loop would not have waited for the second batch.
    EXPECT_EQ(frames.size(), 1u);
    EXPECT_EQ(state.arena.circleCount, 5u);
    EXPECT_TRUE(state.clearEachFrame);
}

TEST_F(EventLoopTest, EscapeThenClickAndTickInTheSameBatchStillTakeEffect) {
    EXPECT_EQ(Run({{KeyDown(ALLEGRO_KEY_ESCAPE), MoveTo(612, 384), Press(1), Tick()}}), 0);
    EXPECT_EQ(frames.size(), 1u);  // no frame after a quitting batch
    ASSERT_EQ(state.arena.circleCount, 6u);
    EXPECT_EQ(Ball(5).radius, 50.0);
    EXPECT_NEAR(Ball(4).motion.pos.y, FallenY(1), 1e-9);
    // The new ball took part in the step: it moved towards the pointer.
    EXPECT_NEAR(Ball(5).motion.pos.x, 512.0 + 100.0 / 60.0, 1e-9);
}

TEST_F(EventLoopTest, AClickAloneDrawsNothingUntilTheNextTick) {
    Run({{Press(1)}, {Tick()}, {KeyDown(ALLEGRO_KEY_ESCAPE)}});
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].circleCount, 6u);
}

// ---- Pause, single step and the figures line ------------------------------

TEST_F(EventLoopTest, PausedTicksNeitherStepNorDrawAndPResumes) {
    Run({{Tick()},
         {KeyDown(ALLEGRO_KEY_P)},
         {Tick(), Tick()},
         {Tick()},
         {KeyDown(ALLEGRO_KEY_P)},
         {Tick()},
         {KeyDown(ALLEGRO_KEY_ESCAPE)}});
    // Frames: the first, after the first tick, after P, after P again, after the last tick.
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_TRUE(frames[2].paused);
    EXPECT_NEAR(frames[2].firstBallY, FallenY(1), 1e-9);
    EXPECT_FALSE(frames[3].paused);
    EXPECT_NEAR(frames[3].firstBallY, FallenY(1), 1e-9);  // three paused ticks, no step
    EXPECT_EQ(frames[3].ticksSinceFrame, 3);
    EXPECT_NEAR(frames[4].firstBallY, FallenY(2), 1e-9);
    EXPECT_EQ(state.figures.steps, 2);
}

TEST_F(EventLoopTest, NStepsOncePerPressWhilePausedAndNeverWhileRunning) {
    Run({{KeyDown(ALLEGRO_KEY_N)},  // running: ignored, no frame
         {KeyDown(ALLEGRO_KEY_P)},
         {KeyDown(ALLEGRO_KEY_N)},
         {KeyDown(ALLEGRO_KEY_N), Tick(), KeyDown(ALLEGRO_KEY_N), Tick()},
         {KeyDown(ALLEGRO_KEY_ESCAPE)}});
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[1].firstBallY, kFirstBallY);  // the frame P asked for
    EXPECT_NEAR(frames[2].firstBallY, FallenY(1), 1e-9);
    EXPECT_NEAR(frames[3].firstBallY, FallenY(3), 1e-9);  // two presses, two steps; the ticks add none
    EXPECT_TRUE(frames[3].paused);
    EXPECT_EQ(state.figures.steps, 3);
}

TEST_F(EventLoopTest, STogglesTheFiguresLineAndDrawsWithoutStepping) {
    Run({{KeyDown(ALLEGRO_KEY_S)}, {KeyDown(ALLEGRO_KEY_S)}, {KeyDown(ALLEGRO_KEY_ESCAPE)}});
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_FALSE(frames[0].showFigures);
    EXPECT_TRUE(frames[1].showFigures);
    EXPECT_FALSE(frames[2].showFigures);
    for (const FrameRecord& frame : frames) EXPECT_EQ(frame.firstBallY, kFirstBallY);
}

// V, A and L each switch one kind of drawing, starting shown, and ask for a
// frame without stepping.
TEST_F(EventLoopTest, VAAndLHideAndShowTheirOwnDrawings) {
    Run({{KeyDown(ALLEGRO_KEY_V)}, {KeyDown(ALLEGRO_KEY_A)}, {KeyDown(ALLEGRO_KEY_L)}, {KeyDown(ALLEGRO_KEY_V)},
         {KeyDown(ALLEGRO_KEY_ESCAPE)}});
    ASSERT_EQ(frames.size(), 5u);
    const bool expected[5][3] = {{true, true, true}, {false, true, true}, {false, false, true},
                                 {false, false, false}, {true, false, false}};
    for (std::size_t k = 0; k < frames.size(); ++k) {
        EXPECT_EQ(frames[k].shown.velocities, expected[k][0]) << "frame " << k;
        EXPECT_EQ(frames[k].shown.accelerations, expected[k][1]) << "frame " << k;
        EXPECT_EQ(frames[k].shown.labels, expected[k][2]) << "frame " << k;
        EXPECT_EQ(frames[k].firstBallY, kFirstBallY);
    }
}

TEST_F(EventLoopTest, OnlyKeyDownCountsForPNAndS) {
    Run({{KeyDown(ALLEGRO_KEY_P)},
         {Key(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_P), Key(ALLEGRO_EVENT_KEY_UP, ALLEGRO_KEY_P),
          Key(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_N), Key(ALLEGRO_EVENT_KEY_UP, ALLEGRO_KEY_N),
          Key(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_S), Key(ALLEGRO_EVENT_KEY_UP, ALLEGRO_KEY_S), Tick()},
         {KeyDown(ALLEGRO_KEY_ESCAPE)}});
    // None of them acted: no frame after the second batch, still paused, nothing stepped.
    EXPECT_EQ(frames.size(), 2u);
    EXPECT_TRUE(state.paused);
    EXPECT_FALSE(state.showFigures);
    EXPECT_EQ(Ball(4).motion.pos.y, kFirstBallY);
}

TEST_F(EventLoopTest, AClickWhilePausedAddsTheBallAndShowsIt) {
    Run({{KeyDown(ALLEGRO_KEY_P)}, {MoveTo(612, 384), Press(2)}, {KeyDown(ALLEGRO_KEY_ESCAPE)}});
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[2].circleCount, 6u);
    EXPECT_EQ(Ball(5).motion.pos.x, 512.0);  // not stepped
}

// A panel shows the world as it stands: G draws a frame at once, running or
// paused, and never steps; only the key press counts.
TEST_F(EventLoopTest, GShowsAndHidesThePhysicsPanelAtOnceEvenWhilePaused) {
    Run({{Tick()},
         {KeyDown(ALLEGRO_KEY_P)},
         {KeyDown(ALLEGRO_KEY_G)},
         {Tick(), Tick(), Key(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_G), Key(ALLEGRO_EVENT_KEY_UP, ALLEGRO_KEY_G)},
         {KeyDown(ALLEGRO_KEY_G)},
         {KeyDown(ALLEGRO_KEY_P)},
         {KeyDown(ALLEGRO_KEY_G)},
         {KeyDown(ALLEGRO_KEY_ESCAPE)}});
    // Frames: the first, after the tick, after P, after G; the fourth batch draws
    // nothing; after G, after P, after G.
    ASSERT_EQ(frames.size(), 7u);
    const bool panel[7] = {false, false, false, true, false, false, true};
    for (std::size_t k = 0; k < frames.size(); ++k) {
        EXPECT_EQ(frames[k].showPhysics, panel[k]) << "frame " << k;
        if (k > 0) {
            EXPECT_NEAR(frames[k].firstBallY, FallenY(1), 1e-9) << "frame " << k;
        }
    }
    EXPECT_TRUE(frames[3].paused);
    EXPECT_TRUE(frames[4].paused);
    EXPECT_EQ(state.figures.steps, 1);
}

// The demo's clicks scene against arena-sim's run of the same scene: the same
// clicks before the same steps give the same world, to the bit.
TEST(AppSceneTest, ClicksSceneFollowsArenaSimsScheduleAndKeepsTheUsersPointer) {
    Options options;
    options.scene = Scene::Clicks;
    options.balls = 3;
    options.steps = 14;
    auto sim = std::make_unique<Arena>();
    const Summary summary = RunScene(options, *sim);

    auto state = std::make_unique<AppState>();
    StartScene(*state, options);
    HandleEvent(*state, MoveTo(600, 300));
    for (int k = 0; k < 14; ++k) {
        state->ticksSinceFrame = 0;  // as after each frame
        HandleEvent(*state, Tick());
    }
    const Arena& demo = state->arena;
    ASSERT_EQ(demo.circleCount, sim->circleCount);
    EXPECT_EQ(demo.circleCount, 4u + 1u + 3u);
    for (std::uint32_t k = 4; k < demo.circleCount; ++k) {
        EXPECT_EQ(demo.circles[k].radius, sim->circles[k].radius) << k;
        EXPECT_EQ(demo.circles[k].motion.pos.x, sim->circles[k].motion.pos.x) << k;
        EXPECT_EQ(demo.circles[k].motion.pos.y, sim->circles[k].motion.pos.y) << k;
        EXPECT_EQ(demo.circles[k].motion.vel.x, sim->circles[k].motion.vel.x) << k;
    }
    EXPECT_EQ(state->figures.steps, summary.steps);

    // The scene moved the pointer to aim; the user's click still flies towards the user's pointer.
    EXPECT_EQ(demo.mouseX, 600);
    EXPECT_EQ(demo.mouseY, 300);
    HandleEvent(*state, Press(1));
    ASSERT_EQ(demo.circleCount, 9u);
    EXPECT_EQ(demo.circles[8].motion.vel.x, 88.0);
    EXPECT_EQ(demo.circles[8].motion.vel.y, -84.0);
}

TEST(AppSceneTest, StartSceneBuildsTheChosenSceneWithItsEngineAndFigures) {
    Options options;
    options.scene = Scene::Gas;
    options.balls = 30;
    options.radius = 5;
    options.engine = StepEngine::Literal;
    options.stats = true;
    auto state = std::make_unique<AppState>();
    StartScene(*state, options);
    EXPECT_EQ(state->arena.circleCount, 34u);
    EXPECT_EQ(state->arena.circles[33].radius, 5.0);
    EXPECT_EQ(state->arena.table.engine, StepEngine::Literal);
    EXPECT_TRUE(state->showFigures);
    EXPECT_FALSE(state->paused);
    // Nothing has moved yet: no drift.
    EXPECT_EQ(ReadFigures(state->figures, state->arena).energyDrift, 0.0);
}

// The drift the panel plots is the one arena-sim reports after each step,
// clicked balls included in the reference; the window keeps the last minute.
TEST(AppSceneTest, EachStepRecordsTheDriftArenaSimReports) {
    Options options;
    options.scene = Scene::Clicks;
    options.balls = 10;
    options.steps = 3700;
    std::vector<double> simDrift;
    auto sim = std::make_unique<Arena>();
    RunScene(options, *sim, nullptr, [&simDrift](const Arena&, const StepReport& r) {
        simDrift.push_back((r.energy - r.energyReference) / r.energyReference);
    });

    auto state = std::make_unique<AppState>();
    StartScene(*state, options);
    for (std::int64_t k = 0; k < options.steps; ++k) StepWorld(*state);
    const std::deque<DriftSample>& samples = state->drift.samples;
    ASSERT_EQ(samples.size(), 3601u);  // from 100/60 s to 3700/60 s, ends included
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const std::size_t step = 100 + k;
        EXPECT_DOUBLE_EQ(samples[k].time, static_cast<double>(step) / 60.0) << k;
        EXPECT_EQ(samples[k].drift, simDrift[step]) << "step " << step;
    }
    EXPECT_NE(samples.back().drift, 0.0);
}

struct ClickCase {
    const char* name;
    bool moveFirst;
    int x, y;  // pointer position, when moved
    unsigned button;
    bool adds;
    double radius;
    double vx, vy;
};

class ClickTest : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ClickTest, LaunchesFromTheCentreTowardsThePointer) {
    const ClickCase& c = GetParam();
    AppState state;
    BuildArena(state.arena);
    if (c.moveFirst) HandleEvent(state, MoveTo(c.x, c.y));
    HandleEvent(state, Press(c.button));
    EXPECT_FALSE(state.redraw);
    EXPECT_FALSE(state.quit);

    Arena& arena = state.arena;
    if (!c.adds) {
        EXPECT_EQ(arena.circleCount, 5u);
        EXPECT_EQ(arena.table.FindSlot(&arena.circles[5]), -1);
        return;
    }
    ASSERT_EQ(arena.circleCount, 6u);
    const Circle& ball = arena.circles[5];
    EXPECT_EQ(ball.radius, c.radius);
    EXPECT_EQ(ball.motion.pos.x, 512.0);
    EXPECT_EQ(ball.motion.pos.y, 384.0);
    EXPECT_EQ(ball.motion.vel.x, c.vx);
    EXPECT_EQ(ball.motion.vel.y, c.vy);
    EXPECT_EQ(ball.motion.acc.x, 0.0);
    EXPECT_EQ(ball.motion.acc.y, -100.0);
    EXPECT_FALSE(ball.fixed);
    // Registered in slot 5, so its label and slot number agree.
    EXPECT_EQ(ball.owner, &arena.table);
    EXPECT_EQ(arena.table.FindSlot(&ball), 5);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, ClickTest,
    ::testing::Values(ClickCase{"Button1", true, 612, 284, 1, true, 50, 100, -100},
                      ClickCase{"Button2", true, 0, 767, 2, true, 10, -512, 383},
                      ClickCase{"Button3Ignored", true, 612, 284, 3, false, 0, 0, 0},
                      ClickCase{"BeforeAnyMovement", false, 0, 0, 1, true, 50, -512, -384},
                      ClickCase{"AtTheCentre", true, 512, 384, 2, true, 10, 0, 0},
                      ClickCase{"OutsideTheWindow", true, -20, 900, 1, true, 50, -532, 516}),
    [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

TEST(AppEventsTest, ClicksBeyondTheLastEntryAreIgnored) {
    AppState state;
    BuildArena(state.arena);
    Arena& arena = state.arena;
    HandleEvent(state, MoveTo(600, 300));
    for (int k = 5; k < kMaxCircles; ++k) HandleEvent(state, Press(k % 2 == 0 ? 1 : 2));
    ASSERT_EQ(arena.circleCount, static_cast<std::uint32_t>(kMaxCircles));
    const Circle last = arena.circles[kMaxCircles - 1];
    const std::size_t slots = arena.table.slots.size();
    const std::size_t pairs = arena.table.ctable.size();

    HandleEvent(state, Press(1));  // the 2002nd entry
    HandleEvent(state, Press(2));

    EXPECT_EQ(arena.circleCount, static_cast<std::uint32_t>(kMaxCircles));
    EXPECT_EQ(arena.circles.size(), static_cast<std::size_t>(kMaxCircles));
    EXPECT_EQ(arena.table.slots.size(), slots);
    EXPECT_EQ(arena.table.ctable.size(), pairs);
    EXPECT_EQ(arena.circles[kMaxCircles - 1].id, last.id);
    EXPECT_EQ(arena.table.FindSlot(&arena.circles[kMaxCircles - 1]), kMaxCircles - 1);
}

}  // namespace
