// The demo's records, driven with hand-made Allegro events and no display: a
// run recorded through the event handling, then replayed headless and in the
// demo's loop, must leave the same world to the bit.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <unistd.h>

#include "SameBits.h"
#include "app/DemoRecord.h"
#include "app/EventLoop.h"
#include "scenes/Record.h"
#include "scenes/Replay.h"

namespace {

ALLEGRO_EVENT MakeEvent(ALLEGRO_EVENT_TYPE type) {
    ALLEGRO_EVENT event{};
    event.type = type;
    return event;
}
ALLEGRO_EVENT KeyDown(int keycode) {
    ALLEGRO_EVENT event = MakeEvent(ALLEGRO_EVENT_KEY_DOWN);
    event.keyboard.keycode = keycode;
    return event;
}
ALLEGRO_EVENT MoveTo(int x, int y) {
    ALLEGRO_EVENT event = MakeEvent(ALLEGRO_EVENT_MOUSE_AXES);
    event.mouse.x = x;
    event.mouse.y = y;
    return event;
}
ALLEGRO_EVENT Press(unsigned button) {
    ALLEGRO_EVENT event = MakeEvent(ALLEGRO_EVENT_MOUSE_BUTTON_DOWN);
    event.mouse.button = button;
    return event;
}

// `ticks` timer ticks, a frame drawn before each, or only before the first
// when they pile up.
void Ticks(AppState& state, int ticks, bool piled = false) {
    for (int k = 0; k < ticks; ++k) {
        if (!piled || k == 0) state.ticksSinceFrame = 0;
        HandleEvent(state, MakeEvent(ALLEGRO_EVENT_TIMER));
    }
}

void ExpectSameWorld(const Arena& a, const Arena& b) {
    ASSERT_EQ(a.circleCount, b.circleCount);
    for (std::uint32_t k = 4; k < a.circleCount; ++k) {
        SCOPED_TRACE("ball " + std::to_string(k));
        EXPECT_EQ(a.circles[k].radius, b.circles[k].radius);
        EXPECT_TRUE(SameBits(a.circles[k].motion.pos.x, b.circles[k].motion.pos.x));
        EXPECT_TRUE(SameBits(a.circles[k].motion.pos.y, b.circles[k].motion.pos.y));
        EXPECT_TRUE(SameBits(a.circles[k].motion.vel.x, b.circles[k].motion.vel.x));
        EXPECT_TRUE(SameBits(a.circles[k].motion.vel.y, b.circles[k].motion.vel.y));
    }
}

class AppRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ctest runs these tests as parallel processes: each needs a file of its own.
        path = ::testing::TempDir() + "app_record_test_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
               std::to_string(getpid()) + ".jsonl";
        options.scene = Scene::Clicks;
        options.balls = 4;  // the scene's clicks come before steps 0, 6, 12 and 18
        options.record = path;
        recorded = std::make_unique<AppState>();
        StartScene(*recorded, options);
        ASSERT_TRUE(writer.Open(path, options)) << writer.Error();
        recorded->recorder = &writer;
        RecordRun(*recorded);
        RecordEnd(*recorded);
        read = ReadRecord(path);
        ASSERT_TRUE(read.ok) << read.error;
    }
    void TearDown() override { std::remove(path.c_str()); }

    // Clicks of both buttons, one on the step where the scene clicks too,
    // piled-up ticks, R, a pause with single steps and a click, S, I, G, and the
    // keys that do nothing: N while running, an unrecorded key.
    static void RecordRun(AppState& s) {
        HandleEvent(s, MoveTo(700, 100));
        Ticks(s, 6);
        HandleEvent(s, Press(2));  // before step 6, as the scene's second click
        Ticks(s, 3, true);
        HandleEvent(s, KeyDown(ALLEGRO_KEY_R));
        Ticks(s, 9);
        HandleEvent(s, KeyDown(ALLEGRO_KEY_P));
        Ticks(s, 5);
        HandleEvent(s, KeyDown(ALLEGRO_KEY_N));
        HandleEvent(s, MoveTo(100, 600));
        HandleEvent(s, Press(1));
        HandleEvent(s, KeyDown(ALLEGRO_KEY_N));
        HandleEvent(s, KeyDown(ALLEGRO_KEY_N));
        HandleEvent(s, KeyDown(ALLEGRO_KEY_S));
        HandleEvent(s, KeyDown(ALLEGRO_KEY_I));
        HandleEvent(s, KeyDown(ALLEGRO_KEY_G));
        HandleEvent(s, KeyDown(ALLEGRO_KEY_P));
        HandleEvent(s, KeyDown(ALLEGRO_KEY_N));
        HandleEvent(s, KeyDown(ALLEGRO_KEY_Q));
        Ticks(s, 40, true);
        Ticks(s, 40);
    }

    std::string path;
    Options options;
    RecordWriter writer;
    std::unique_ptr<AppState> recorded;
    RecordRead read;
};

TEST_F(AppRecordTest, TheRecordHoldsTheInputsThatChangedSomethingAtTheirSteps) {
    const Record& record = read.record;
    EXPECT_EQ(record.options.scene, Scene::Clicks);
    EXPECT_EQ(record.options.balls, 4);
    EXPECT_TRUE(record.ended);
    EXPECT_EQ(record.steps, recorded->figures.steps);
    std::string lines;
    for (const RecordedInput& input : record.inputs) lines += RecordLine(input) + "\n";
    EXPECT_EQ(lines,
              R"({"step":6,"event":"click","button":"right","x":700,"y":100})" "\n"
              R"({"step":7,"event":"key","key":"R"})" "\n"
              R"({"step":16,"event":"key","key":"P"})" "\n"
              R"({"step":16,"event":"key","key":"N"})" "\n"
              R"({"step":17,"event":"click","button":"left","x":100,"y":600})" "\n"
              R"({"step":17,"event":"key","key":"N"})" "\n"
              R"({"step":18,"event":"key","key":"N"})" "\n"
              R"({"step":19,"event":"key","key":"S"})" "\n"
              R"({"step":19,"event":"key","key":"I"})" "\n"
              R"({"step":19,"event":"key","key":"G"})" "\n"
              R"({"step":19,"event":"key","key":"P"})" "\n");
    EXPECT_EQ(record.steps, 19 + 41);
}

TEST_F(AppRecordTest, TheHeadlessReplayLeavesTheSameWorld) {
    auto replayed = std::make_unique<Arena>();
    const Summary summary = ReplayRecord(read.record, *replayed);
    EXPECT_EQ(summary.steps, recorded->figures.steps);
    EXPECT_EQ(replayed->circleCount, 4u + 1u + 4u + 2u);
    ExpectSameWorld(recorded->arena, *replayed);
}

// Played in the loop with other frame timing, the user clicking and pressing
// keys all along: the same world and picture switches, then paused and live.
TEST_F(AppRecordTest, TheDemosReplayLeavesTheSameWorldAndThenHandsOver) {
    auto s = std::make_unique<AppState>();
    StartScene(*s, read.record.options);
    ReplayCursor cursor;
    cursor.record = &read.record;
    s->replay = &cursor;
    HandleEvent(*s, MoveTo(300, 300));
    for (int tick = 0; tick < 10000; ++tick) {
        Ticks(*s, 1, tick % 3 != 0);
        if (cursor.over) break;
        HandleEvent(*s, Press(tick % 2 + 1));
        HandleEvent(*s, KeyDown(tick % 5 == 0 ? ALLEGRO_KEY_P : ALLEGRO_KEY_N));
        HandleEvent(*s, KeyDown(ALLEGRO_KEY_R));
    }
    ASSERT_TRUE(cursor.over);
    EXPECT_EQ(s->figures.steps, read.record.steps);
    ExpectSameWorld(recorded->arena, s->arena);
    EXPECT_EQ(s->clearEachFrame, recorded->clearEachFrame);
    EXPECT_EQ(s->showFigures, recorded->showFigures);
    EXPECT_TRUE(s->inspect);
    EXPECT_TRUE(s->showPhysics);
    EXPECT_TRUE(s->paused);
    EXPECT_EQ(s->arena.mouseX, 300);  // the user's pointer, put back after each recorded click

    // Paused at the record's last step, whatever comes; then the user's again.
    Ticks(*s, 30);
    EXPECT_EQ(s->figures.steps, read.record.steps);
    HandleEvent(*s, KeyDown(ALLEGRO_KEY_P));
    Ticks(*s, 2);
    EXPECT_EQ(s->figures.steps, read.record.steps + 2);
    const std::uint32_t balls = s->arena.circleCount;
    HandleEvent(*s, Press(1));
    EXPECT_EQ(s->arena.circleCount, balls + 1);
}

TEST_F(AppRecordTest, EscapeStillEndsAReplay) {
    auto s = std::make_unique<AppState>();
    StartScene(*s, read.record.options);
    ReplayCursor cursor;
    cursor.record = &read.record;
    s->replay = &cursor;
    Ticks(*s, 10);
    HandleEvent(*s, KeyDown(ALLEGRO_KEY_ESCAPE));
    EXPECT_TRUE(s->quit);
    EXPECT_FALSE(cursor.over);
}

}  // namespace
