// The demo's event handling, driven with hand-made Allegro events: no display,
// no Allegro call. Stepping is observed through the first ball, which falls
// freely from rest under (0, 100) for the first seconds.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <deque>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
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

// What the keys V, A, L, I, G and S show or hide, in that order: the
// velocity arrows, the acceleration arrows, the numbers, inspect mode, the
// physics panel and the figures line.
using Switches = std::array<bool, 6>;
Switches SwitchesOf(const AppState& s) {
    return {s.shown.velocities, s.shown.accelerations, s.shown.labels, s.inspect, s.showPhysics, s.showFigures};
}

// What the loop showed at each frame.
struct FrameRecord {
    double firstBallY;
    std::uint32_t circleCount;
    bool clearEachFrame;
    std::int32_t ticksSinceFrame;
    bool paused;
    Switches switches;
};

class EventLoopTest : public ::testing::Test {
protected:
    void SetUp() override { BuildArena(state.arena); }

    // Runs the real loop over the batches; returns its exit status.
    int Run(std::vector<std::vector<ALLEGRO_EVENT>> batches) {
        ScriptedSource source(std::move(batches));
        return RunEventLoop(state, source, [this](const AppState& s) {
            frames.push_back({s.arena.circles[4].motion.pos.y, s.arena.circleCount, s.clearEachFrame,
                              s.ticksSinceFrame, s.paused, SwitchesOf(s)});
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

TEST_F(EventLoopTest, OnlyKeyDownCountsForPAndN) {
    Run({{KeyDown(ALLEGRO_KEY_P)},
         {Key(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_P), Key(ALLEGRO_EVENT_KEY_UP, ALLEGRO_KEY_P),
          Key(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_N), Key(ALLEGRO_EVENT_KEY_UP, ALLEGRO_KEY_N), Tick()},
         {KeyDown(ALLEGRO_KEY_ESCAPE)}});
    // Neither acted: no frame after the second batch, still paused, nothing stepped.
    EXPECT_EQ(frames.size(), 2u);
    EXPECT_TRUE(state.paused);
    EXPECT_EQ(Ball(4).motion.pos.y, kFirstBallY);
}

TEST_F(EventLoopTest, AClickWhilePausedAddsTheBallAndShowsIt) {
    Run({{KeyDown(ALLEGRO_KEY_P)}, {MoveTo(612, 384), Press(2)}, {KeyDown(ALLEGRO_KEY_ESCAPE)}});
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[2].circleCount, 6u);
    EXPECT_EQ(Ball(5).motion.pos.x, 512.0);  // not stepped
}

// ---- Keys that show or hide one thing --------------------------------------

struct ToggleCase {
    const char* key;
    int keycode;
    std::size_t which;  // its entry in Switches
    bool startsOn;
};

// Arrows and numbers start shown; inspect mode and both panels start hidden.
const ToggleCase kToggles[] = {
    {"V", ALLEGRO_KEY_V, 0, true},   // velocity arrows
    {"A", ALLEGRO_KEY_A, 1, true},   // acceleration arrows
    {"L", ALLEGRO_KEY_L, 2, true},   // numbers
    {"I", ALLEGRO_KEY_I, 3, false},  // inspect mode
    {"G", ALLEGRO_KEY_G, 4, false},  // physics panel
    {"S", ALLEGRO_KEY_S, 5, false},  // figures line
};

void PrintTo(const ToggleCase& c, std::ostream* os) { *os << c.key; }

// A key case, run with the world running or paused.
class KeyToggleTest : public EventLoopTest, public ::testing::WithParamInterface<std::tuple<ToggleCase, bool>> {};

// Each key flips its own switch and no other, and shows it in a frame at
// once, running or paused, without stepping the world. A real press brings
// KEY_DOWN, then KEY_CHAR (again while the key is held) and KEY_UP: only
// KEY_DOWN counts. Each of the other two comes in a batch of its own between
// presses, so that one acting, even without asking for a frame, leaves the
// next press's frame wrong.
TEST_P(KeyToggleTest, KeyDownFlipsItsOwnSwitchAtOnceWithoutStepping) {
    const ToggleCase& c = std::get<0>(GetParam());
    const bool paused = std::get<1>(GetParam());
    Switches start{};
    for (const ToggleCase& t : kToggles) start[t.which] = t.startsOn;
    Switches flipped = start;
    flipped[c.which] = !c.startsOn;

    // Paused, ticks beside them: a tick then draws nothing, so a frame would be theirs.
    auto alone = [paused](ALLEGRO_EVENT event) {
        std::vector<ALLEGRO_EVENT> batch = {event};
        if (paused) batch.insert(batch.end(), {Tick(), Tick()});
        return batch;
    };
    std::vector<std::vector<ALLEGRO_EVENT>> batches = {{Tick()}};  // the world moves once
    if (paused) batches.push_back({KeyDown(ALLEGRO_KEY_P)});
    batches.push_back({KeyDown(c.keycode)});
    batches.push_back(alone(Key(ALLEGRO_EVENT_KEY_CHAR, c.keycode)));
    batches.push_back({KeyDown(c.keycode)});
    batches.push_back(alone(Key(ALLEGRO_EVENT_KEY_UP, c.keycode)));
    batches.push_back({KeyDown(c.keycode)});
    batches.push_back({KeyDown(ALLEGRO_KEY_ESCAPE)});
    EXPECT_EQ(Run(batches), 0);

    // Frames: the first, after the tick, after P when paused, then one per KEY_DOWN.
    const std::size_t firstPress = paused ? 3 : 2;
    ASSERT_EQ(frames.size(), firstPress + 3);
    for (std::size_t k = 0; k < firstPress; ++k) EXPECT_EQ(frames[k].switches, start) << "frame " << k;
    EXPECT_EQ(frames[firstPress].switches, flipped);
    EXPECT_EQ(frames[firstPress + 1].switches, start) << "after KEY_CHAR and a second press";
    EXPECT_EQ(frames[firstPress + 2].switches, flipped) << "after KEY_UP and a third press";
    for (std::size_t k = 1; k < frames.size(); ++k) {
        EXPECT_NEAR(frames[k].firstBallY, FallenY(1), 1e-9) << "frame " << k;
        EXPECT_EQ(frames[k].paused, paused && k >= 2) << "frame " << k;
    }
    EXPECT_EQ(state.figures.steps, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyToggleTest, ::testing::Combine(::testing::ValuesIn(kToggles), ::testing::Bool()),
    [](const ::testing::TestParamInfo<KeyToggleTest::ParamType>& info) {
        return std::string(std::get<0>(info.param).key) + (std::get<1>(info.param) ? "_paused" : "_running");
    });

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
