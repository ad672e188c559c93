// The demo's figures line: what it counts over the last simulated second and
// the energy drift, checked against arena-sim's own run of the same scene.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/EventLoop.h"
#include "app/Figures.h"
#include "scenes/Run.h"

namespace {

Options GasOptions(int balls, std::int64_t steps) {
    Options options;
    options.scene = Scene::Gas;
    options.balls = balls;
    options.steps = steps;
    return options;
}

// Steps the demo's state as its timer would, one step per tick.
void StepTimes(AppState& state, int steps) {
    for (int k = 0; k < steps; ++k) StepWorld(state);
}

TEST(AppFiguresTest, CountsTheLastSixtyStepsAndMatchesArenaSim) {
    auto state = std::make_unique<AppState>();
    StartScene(*state, GasOptions(60, 0));

    StepTimes(*state, 30);
    auto sim = std::make_unique<Arena>();
    const Summary first30 = RunScene(GasOptions(60, 30), *sim);
    FiguresLine line = ReadFigures(state->figures, state->arena);
    EXPECT_EQ(line.balls, 60);
    EXPECT_DOUBLE_EQ(line.simulatedSeconds, 0.5);
    EXPECT_EQ(line.recentSteps, 30);
    EXPECT_EQ(line.recentContacts, first30.contacts);
    EXPECT_GT(line.recentContacts, 0);
    EXPECT_EQ(line.energyDrift, first30.energyDrift);
    EXPECT_GT(line.meanStepSeconds, 0.0);

    StepTimes(*state, 60);
    sim = std::make_unique<Arena>();
    const Summary all90 = RunScene(GasOptions(60, 90), *sim);
    line = ReadFigures(state->figures, state->arena);
    EXPECT_DOUBLE_EQ(line.simulatedSeconds, 1.5);
    EXPECT_EQ(line.recentSteps, kFigureSteps);
    EXPECT_EQ(line.recentContacts, all90.contacts - first30.contacts);
    EXPECT_EQ(line.energyDrift, all90.energyDrift);
}

TEST(AppFiguresTest, TheWindowDropsStepsOlderThanASecond) {
    LiveFigures figures;
    for (int k = 0; k < 100; ++k) NoteStep(figures, k * 1e-3, k);
    auto arena = std::make_unique<Arena>();
    BuildArena(*arena);
    const FiguresLine line = ReadFigures(figures, *arena);
    // Steps 40 to 99: a mean of 69.5 ms and 40 + ... + 99 contacts.
    EXPECT_EQ(line.recentSteps, 60);
    EXPECT_NEAR(line.meanStepSeconds, 69.5e-3, 1e-12);
    EXPECT_EQ(line.recentContacts, 4170);
}

// A launched ball brings its own energy: counted into the reference, the
// drift stays at rounding level although the world's energy changed a lot.
TEST(AppFiguresTest, LaunchedBallsRaiseTheEnergyReference) {
    auto state = std::make_unique<AppState>();
    StartScene(*state, Options());
    const double start = state->figures.energyReference;
    ALLEGRO_EVENT move{};
    move.type = ALLEGRO_EVENT_MOUSE_AXES;
    move.mouse.x = 700;
    move.mouse.y = 200;
    ALLEGRO_EVENT press{};
    press.type = ALLEGRO_EVENT_MOUSE_BUTTON_DOWN;
    press.mouse.button = 1;
    HandleEvent(*state, move);
    HandleEvent(*state, press);
    StepTimes(*state, 20);
    ASSERT_EQ(state->arena.circleCount, 6u);
    EXPECT_GT(std::fabs(state->figures.energyReference - start), 0.1 * std::fabs(start));
    EXPECT_LT(std::fabs(ReadFigures(state->figures, state->arena).energyDrift), 1e-9);
}

TEST(AppFiguresTest, FormatsOneLine) {
    FiguresLine line;
    line.balls = 493;
    line.simulatedSeconds = 12.345;
    line.recentSteps = 60;
    line.meanStepSeconds = 0.0042149;
    line.recentContacts = 812;
    line.energyDrift = -3.1234e-4;
    line.framesPerSecond = 58.349;
    EXPECT_EQ(FormatFigures(line, false),
              "493 balls   t 12.35 s   Step 4.21 ms   812 contacts/s   drift -3.12e-04   58.3 fps");
    EXPECT_EQ(FormatFigures(line, true),
              "493 balls   t 12.35 s   Step 4.21 ms   812 contacts/s   drift -3.12e-04   58.3 fps   paused");
    line.shown.velocities = false;
    line.shown.labels = false;
    EXPECT_EQ(FormatFigures(line, true),
              "493 balls   t 12.35 s   Step 4.21 ms   812 contacts/s   drift -3.12e-04   58.3 fps"
              "   hidden: velocities, numbers   paused");
    line.shown.accelerations = false;
    EXPECT_EQ(FormatFigures(line, false),
              "493 balls   t 12.35 s   Step 4.21 ms   812 contacts/s   drift -3.12e-04   58.3 fps"
              "   hidden: velocities, accelerations, numbers");
    line = FiguresLine();  // nothing stepped or shown yet: no mean and no rate to show
    EXPECT_EQ(FormatFigures(line, false),
              "0 balls   t 0.00 s   Step -- ms   0 contacts/s   drift 0.00e+00   -- fps");
}

// Ten pixels a character: rows of whole figures, as many as fit.
TEST(AppFiguresTest, ALineTooWideGoesOnInRowsOfWholeFigures) {
    const auto measure = [](const std::string& text) { return 10.0f * static_cast<float>(text.size()); };
    const std::string line = "493 balls   t 1.00 s   hidden: velocities, numbers   paused";
    const struct {
        float width;
        std::vector<std::string> rows;
    } cases[] = {
        {590.0f, {line}},  // fits exactly
        {589.0f, {"493 balls   t 1.00 s   hidden: velocities, numbers", "paused"}},
        {310.0f, {"493 balls   t 1.00 s", "hidden: velocities, numbers", "paused"}},
        {100.0f, {"493 balls", "t 1.00 s", "hidden: velocities, numbers", "paused"}},  // too wide alone: a row still
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(FitFigures(line, c.width, measure), c.rows);
    }
}

// Frames per second over the last 60 frames shown: 59 intervals.
TEST(AppFiguresTest, FrameRateCoversTheLastSixtyFrames) {
    auto owned = std::make_unique<Arena>();
    Arena& arena = *owned;
    BuildArena(arena);
    LiveFigures figures;
    StartFigures(figures, arena);
    EXPECT_EQ(ReadFigures(figures, arena).framesPerSecond, 0.0);
    NoteFrame(figures, 100.0);
    EXPECT_EQ(ReadFigures(figures, arena).framesPerSecond, 0.0);
    NoteFrame(figures, 100.5);
    EXPECT_DOUBLE_EQ(ReadFigures(figures, arena).framesPerSecond, 2.0);
    // 100 slow frames, then 60 at 50 per second: only those count.
    for (int k = 0; k < 100; ++k) NoteFrame(figures, 101.0 + k);
    for (int k = 0; k < 60; ++k) NoteFrame(figures, 300.0 + k * 0.02);
    EXPECT_NEAR(ReadFigures(figures, arena).framesPerSecond, 50.0, 1e-9);
}

}  // namespace
