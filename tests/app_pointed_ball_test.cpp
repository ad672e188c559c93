// Inspect mode (key I): which ball is under the pointer, what its panel
// says and where its ghosts go, the events that show it, and its overlay
// drawn on a memory bitmap (no display needed).

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_primitives.h>
#include <allegro5/allegro_ttf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/Draw.h"
#include "app/EventLoop.h"
#include "app/PointedBall.h"
#include "app/PointedBallDraw.h"
#include "arena/Arena.h"

namespace {

// --- The ball under the pointer ---------------------------------------------

// Balls 4 and 5 overlap; 6 stands alone; 7 overlaps the left wall.
std::unique_ptr<Arena> Overlapping() {
    auto arena = std::make_unique<Arena>();
    BuildWalls(*arena);
    PlaceBall(*arena, 300, 300, 50, Vec2(), Vec2());
    PlaceBall(*arena, 360, 300, 50, Vec2(), Vec2());
    PlaceBall(*arena, 700, 400, 20, Vec2(), Vec2());
    PlaceBall(*arena, 60, 384, 30, Vec2(), Vec2());
    return arena;
}

TEST(BallUnderPointerTest, TopmostAsTheFramePaintsIt) {
    const std::unique_ptr<Arena> arena = Overlapping();
    const struct {
        double x, y;
        int ball;
        const char* why;
    } cases[] = {
        {300, 300, 4, "inside 4 only"},
        {395, 300, 5, "inside 5 only"},
        // Ball 5's turn paints 5 red, then 4 red over it.
        {330, 300, 4, "where 4 and 5 overlap, 4 is painted last"},
        {700, 400, 6, "the centre"},
        {721, 400, 6, "on the outline, half its thickness beyond the radius"},
        {722, 400, -1, "just beyond the outline"},
        {512, 650, -1, "no ball there"},
        // Ball 7's turn paints the wall it overlaps as a red body, over 7.
        {40, 384, -1, "inside ball 7 where the left wall covers it"},
        {80, 384, 7, "inside ball 7 clear of the wall"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BallUnderPointer(*arena, c.x, c.y), c.ball) << c.why;
    }
}

// --- The view and its panel --------------------------------------------------

// The demo's first ball falls onto the bottom wall: the view's contact is
// the engine's, its ghost one pixel clear of the wall (circles under
// different accelerations stop a pixel short), the wall's ghost the wall.
TEST(PointedBallViewTest, FirstBallFallsOntoTheBottomWall) {
    auto arena = std::make_unique<Arena>();
    BuildArena(*arena);
    const PointedBallView view = ViewPointedBall(*arena, 507, 384, 2.0);
    ASSERT_EQ(view.ball, 4);
    ASSERT_EQ(view.partner, 3);
    const ContactAhead next = arena->table.NextContact(4);
    EXPECT_EQ(view.timeUntil, next.time);
    EXPECT_EQ(view.at, 2.0 + next.time);
    const WallShape bottom = kWalls[3];
    EXPECT_EQ(view.ghost.x, 507.0);
    EXPECT_NEAR(Length(view.ghost - Vec2(bottom.x, bottom.y)), bottom.r + 60.0 + 1.0, 1e-6);
    EXPECT_EQ(view.partnerGhost.x, bottom.x);
    EXPECT_EQ(view.partnerGhost.y, bottom.y);
    EXPECT_EQ(view.partnerRadius, bottom.r);

    const std::vector<std::string> lines = PanelLines(view);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "ball 4");
    EXPECT_EQ(lines[1], "position (507.0, 384.0)");
    EXPECT_EQ(lines[2], "velocity (0.0, 0.0)");
    EXPECT_EQ(lines[3], "acceleration (0.0, 100.0)");
    EXPECT_EQ(lines[4], "next contact: the bottom wall");
    EXPECT_TRUE(std::regex_match(lines[5], std::regex(R"(in 2\.07\d{3} s, at t = 4\.07\d{3} s)"))) << lines[5];
}

// A ball drifting alone towards the right wall, 454.7 pixels of gap ahead:
// shown only when the contact comes within ten seconds.
TEST(PointedBallViewTest, ContactBeyondTenSecondsIsNotShown) {
    const struct {
        double speed;
        int partner;
    } cases[] = {{0.0, -1}, {40.0, -1}, {50.0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        auto arena = std::make_unique<Arena>();
        BuildWalls(*arena);
        PlaceBall(*arena, 512, 384, 10, Vec2(c.speed, 0), Vec2());
        const PointedBallView view = ViewPointedBall(*arena, 512, 384, 0.0);
        ASSERT_EQ(view.ball, 4);
        EXPECT_EQ(view.partner, c.partner);
        const std::vector<std::string> lines = PanelLines(view);
        ASSERT_FALSE(lines.empty());
        if (c.partner < 0) {
            EXPECT_EQ(lines.back(), "no contact within 10 s");
        } else {
            EXPECT_EQ(lines[4], "next contact: the right wall");
        }
    }
}

TEST(PointedBallViewTest, NothingUnderThePointerHasNoPanel) {
    auto arena = std::make_unique<Arena>();
    BuildArena(*arena);
    const PointedBallView view = ViewPointedBall(*arena, 100, 700, 0.0);
    EXPECT_EQ(view.ball, -1);
    EXPECT_TRUE(PanelLines(view).empty());
}

// --- Events -------------------------------------------------------------------

ALLEGRO_EVENT KeyDown(int keycode) {
    ALLEGRO_EVENT event{};
    event.type = ALLEGRO_EVENT_KEY_DOWN;
    event.keyboard.keycode = keycode;
    return event;
}
ALLEGRO_EVENT MoveTo(int x, int y) {
    ALLEGRO_EVENT event{};
    event.type = ALLEGRO_EVENT_MOUSE_AXES;
    event.mouse.x = x;
    event.mouse.y = y;
    return event;
}

// What one event asks for, from a state paused or running, inspecting or not.
TEST(InspectEventsTest, IAndPointerMovesAskForAFrameWhereNoTickWould) {
    const struct {
        bool paused, inspect;
        ALLEGRO_EVENT event;
        bool redraw, inspectAfter;
        const char* why;
    } cases[] = {
        {false, false, KeyDown(ALLEGRO_KEY_I), true, true, "I turns inspect mode on"},
        {true, false, KeyDown(ALLEGRO_KEY_I), true, true, "and shows it at once while paused"},
        {true, true, KeyDown(ALLEGRO_KEY_I), true, false, "and off again"},
        {true, true, MoveTo(300, 200), true, true, "paused, the inspected ball follows the pointer"},
        {false, true, MoveTo(300, 200), false, true, "running, the next tick draws it"},
        {true, false, MoveTo(300, 200), false, false, "without inspect mode a move draws nothing"},
    };
    for (const auto& c : cases) {
        auto state = std::make_unique<AppState>();
        BuildArena(state->arena);
        state->paused = c.paused;
        state->inspect = c.inspect;
        HandleEvent(*state, c.event);
        EXPECT_EQ(state->redraw, c.redraw) << c.why;
        EXPECT_EQ(state->inspect, c.inspectAfter) << c.why;
        EXPECT_EQ(state->figures.steps, 0) << c.why;  // the world does not move
        EXPECT_EQ(state->arena.circles[4].motion.pos.y, 384.0) << c.why;
    }
}

TEST(InspectEventsTest, ClicksStillLaunchBalls) {
    auto state = std::make_unique<AppState>();
    BuildArena(state->arena);
    HandleEvent(*state, KeyDown(ALLEGRO_KEY_I));
    HandleEvent(*state, MoveTo(612, 384));
    ALLEGRO_EVENT click{};
    click.type = ALLEGRO_EVENT_MOUSE_BUTTON_DOWN;
    click.mouse.button = 2;
    HandleEvent(*state, click);
    ASSERT_EQ(state->arena.circleCount, 6u);
    EXPECT_EQ(state->arena.circles[5].radius, 10.0);
    EXPECT_EQ(state->arena.circles[5].motion.vel.x, 100.0);
}

// --- The overlay ----------------------------------------------------------------

class PointedBallDrawTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(al_init());
        ASSERT_TRUE(al_init_primitives_addon());
        ASSERT_TRUE(al_init_font_addon());
        ASSERT_TRUE(al_init_ttf_addon());
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        figuresFont = al_load_ttf_font(ARENA_TEST_FONT, -20, 0);
        ASSERT_NE(figuresFont, nullptr) << ARENA_TEST_FONT;
    }

    void SetUp() override {
        picture = al_create_bitmap(kScreenWidth, kScreenHeight);
        ASSERT_NE(picture, nullptr);
        al_set_target_bitmap(picture);
        al_clear_to_color(al_map_rgb(0, 0, 0));
    }
    void TearDown() override { al_destroy_bitmap(picture); }

    bool Orange(double x, double y) const {
        unsigned char r, g, b;
        al_unmap_rgb(al_get_pixel(picture, static_cast<int>(x), static_cast<int>(y)), &r, &g, &b);
        return r == 255 && g == 160 && b == 0;
    }

    ALLEGRO_BITMAP* picture = nullptr;
};

// The first ball outlined in orange where it is and where it will touch the
// wall, the panel on its right, on black.
TEST_F(PointedBallDrawTest, OutlinesTheBallAndItsGhost) {
    auto arena = std::make_unique<Arena>();
    BuildArena(*arena);
    const PointedBallView view = ViewPointedBall(*arena, 507, 384, 0.0);
    ASSERT_EQ(view.partner, 3);
    DrawPointedBallView(view);
    EXPECT_TRUE(Orange(view.motion.pos.x, view.motion.pos.y - 60)) << "the outline's top";
    EXPECT_TRUE(Orange(view.ghost.x, std::round(view.ghost.y) - 60)) << "the ghost's top";
    EXPECT_FALSE(Orange(view.motion.pos.x, view.motion.pos.y)) << "inside the ball";
    // The panel's border, 16 pixels right of the ball.
    bool border = false;
    for (int y = 250; y < 520 && !border; ++y) border = Orange(507 + 60 + 16, y);
    EXPECT_TRUE(border);
}

TEST_F(PointedBallDrawTest, WithoutABallOnlyAHint) {
    auto arena = std::make_unique<Arena>();
    BuildArena(*arena);
    DrawPointedBallView(ViewPointedBall(*arena, 100, 700, 0.0));
    int orange = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) orange += Orange(x, y);
    }
    EXPECT_GT(orange, 0);
    int lowerRight = 0;
    for (int y = kScreenHeight - 40; y < kScreenHeight; ++y) {
        for (int x = kScreenWidth - 300; x < kScreenWidth; ++x) lowerRight += Orange(x, y);
    }
    EXPECT_EQ(lowerRight, orange);  // all of it in the lower right corner, clear of the physics panel
}

}  // namespace
