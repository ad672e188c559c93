// The batched drawing against the literal order, pixel by pixel, on both of
// Allegro's paths: memory bitmaps (its software rasteriser, no display
// needed) and bitmaps of an OpenGL display (under Xvfb, Mesa's software
// renderer; these cases skip without a display unless
// ARENA_REQUIRE_DISPLAY is set). Each scene is built, then drawn both ways as
// a frame draws it: cleared or not, the walls and the balls; scenes of
// several frames step the world between them.

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_primitives.h>
#include <allegro5/allegro_ttf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "arena/Arena.h"
#include "app/Draw.h"
#include "app/LabelRepeats.h"
#include "scenes/Scenes.h"

namespace {

// The font as each path draws it: glyph pages in memory for memory
// bitmaps, textures of the display for its bitmaps.
ALLEGRO_FONT* memoryFont = nullptr;
ALLEGRO_FONT* displayFont = nullptr;
ALLEGRO_DISPLAY* display = nullptr;

class Allegro : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(al_init());
        ASSERT_TRUE(al_init_primitives_addon());
        ASSERT_TRUE(al_init_font_addon());
        ASSERT_TRUE(al_init_ttf_addon());
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        memoryFont = al_load_ttf_font(ARENA_TEST_FONT, -36, 0);
        ASSERT_NE(memoryFont, nullptr) << ARENA_TEST_FONT;
        // As the demo opens its window; the font is loaded after it, so its pages are textures.
        al_set_new_display_flags(ALLEGRO_WINDOWED | ALLEGRO_OPENGL);
        display = al_create_display(kScreenWidth, kScreenHeight);
        if (display != nullptr) {
            al_set_new_bitmap_flags(ALLEGRO_VIDEO_BITMAP);
            displayFont = al_load_ttf_font(ARENA_TEST_FONT, -36, 0);
            ASSERT_NE(displayFont, nullptr) << ARENA_TEST_FONT;
        }
    }
};
const auto* const allegro = ::testing::AddGlobalTestEnvironment(new Allegro);

enum class Path { kMemory, kOpenGl };

// Makes bitmaps and draws text for one path; false (skipping) without a display.
bool UsePath(Path path) {
    if (path == Path::kMemory) {
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        textFont = memoryFont;
        return true;
    }
    if (display == nullptr) return false;
    al_set_new_bitmap_flags(ALLEGRO_VIDEO_BITMAP);
    textFont = displayFont;
    return true;
}

struct BitmapDeleter {
    void operator()(ALLEGRO_BITMAP* b) const { al_destroy_bitmap(b); }
};
using Bitmap = std::unique_ptr<ALLEGRO_BITMAP, BitmapDeleter>;

Bitmap NewPicture() {
    Bitmap bitmap(al_create_bitmap(kScreenWidth, kScreenHeight));
    al_set_target_bitmap(bitmap.get());
    al_clear_to_color(al_map_rgb(0, 0, 0));
    return bitmap;
}

// One frame's drawing of walls and balls into the target bitmap.
void DrawLiteral(const Arena& arena, bool clear, const Shown& shown) {
    if (clear) al_clear_to_color(al_map_rgb(0, 0, 0));
    DrawSceneLiteral(arena, shown);
}

// Returns the calls the batch made.
int DrawBatched(const Arena& arena, bool clear, const Shown& shown) {
    if (clear) al_clear_to_color(al_map_rgb(0, 0, 0));
    return DrawScene(arena, shown);
}

struct Comparison {
    long differing = 0;
    long red = 0;    // red pixels in the literal order's picture: overlaps were drawn
    long drawn = 0;  // pixels of the literal order's picture that are not black
    std::string first;
};

Comparison Compare(ALLEGRO_BITMAP* expected, ALLEGRO_BITMAP* actual) {
    Comparison result;
    ALLEGRO_LOCKED_REGION* e = al_lock_bitmap(expected, ALLEGRO_PIXEL_FORMAT_ABGR_8888, ALLEGRO_LOCK_READONLY);
    ALLEGRO_LOCKED_REGION* a = al_lock_bitmap(actual, ALLEGRO_PIXEL_FORMAT_ABGR_8888, ALLEGRO_LOCK_READONLY);
    for (int y = 0; y < kScreenHeight; ++y) {
        const auto* er = static_cast<const std::uint8_t*>(e->data) + static_cast<std::ptrdiff_t>(y) * e->pitch;
        const auto* ar = static_cast<const std::uint8_t*>(a->data) + static_cast<std::ptrdiff_t>(y) * a->pitch;
        for (int x = 0; x < kScreenWidth; ++x) {
            const std::uint8_t* ep = er + 4 * x;
            const std::uint8_t* ap = ar + 4 * x;
            if (ep[0] == 255 && ep[1] == 0 && ep[2] == 0) ++result.red;
            if (ep[0] != 0 || ep[1] != 0 || ep[2] != 0) ++result.drawn;
            if (std::memcmp(ep, ap, 4) != 0 && result.differing++ == 0) {
                std::ostringstream where;
                where << "(" << x << ", " << y << "): literal order rgb " << int(ep[0]) << "," << int(ep[1]) << ","
                      << int(ep[2]) << ", batched " << int(ap[0]) << "," << int(ap[1]) << "," << int(ap[2]);
                result.first = where.str();
            }
        }
    }
    al_unlock_bitmap(expected);
    al_unlock_bitmap(actual);
    return result;
}

double Uniform(std::mt19937_64& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// Launches `count` balls from the centre towards (x, y), all in one frame:
// they lie exactly on each other.
void Pile(Arena& arena, int x, int y, int count, double radius) {
    arena.mouseX = x;
    arena.mouseY = y;
    for (int k = 0; k < count; ++k) AddBall(arena, radius);
}

void RandomBalls(Arena& arena, std::mt19937_64& rng, int count) {
    for (int k = 0; k < count; ++k) {
        const double r = (rng() % 3 == 0) ? 50.0 : 10.0;
        PlaceBall(arena, Uniform(rng, 0, 1024), Uniform(rng, 0, 768), r,
                  Vec2(Uniform(rng, -200, 200), Uniform(rng, -200, 200)), Vec2(0, -100));
    }
}

struct TestScene {
    const char* name;
    int frames;          // the world takes a step between frames
    bool clearEachFrame;
    std::function<void(Arena&)> build;
    bool overlaps = true;   // the scene shows red: overlaps were drawn
    bool manyRuns = false;  // labels and geometry alternate more than kMostSeparateRuns times
};

TestScene Gas(const char* name, int balls, double radius) {
    return {name, 1, true, [balls, radius](Arena& a) {
                BuildGas(a, balls, 12345, radius);
                for (int k = 0; k < 3; ++k) a.table.Step(kFrameTime);
            }, false, true};
}

const TestScene kScenes[] = {
    {"the demo's start", 1, true, [](Arena&) {}, false},
    Gas("gas 493", 493, 10),
    Gas("gas 1997 of radius 5", 1997, 5),
    {"the clicks scene", 1, true,
     [](Arena& a) {
         ClickFeeder clicks(40, 12345);
         for (std::int64_t step = 0; step < 240; ++step) {
             clicks.BeforeStep(a, step);
             a.table.Step(kFrameTime);
         }
     }, false},
    {"a pile of 60", 1, true, [](Arena& a) { Pile(a, 700, 300, 60, 50); }},
    {"a pile of 150 of radius 10", 1, true, [](Arena& a) { Pile(a, 300, 200, 150, 10); }},
    // 299 blue labels in a row for each ball: more than the repeats that count.
    {"a pile of 300 of radius 10", 1, true, [](Arena& a) { Pile(a, 512, 284, 300, 10); }},
    {"a ball on a wall", 1, true, [](Arena& a) { PlaceBall(a, 30, 384, 50, Vec2(10, 5), Vec2(0, -100)); }},
    {"60 quick clicks, a step after every third", 1, true,
     [](Arena& a) {
         a.mouseX = 300;
         a.mouseY = 200;
         for (int k = 0; k < 60; ++k) {
             AddBall(a, k % 4 == 3 ? 10 : 50);
             if (k % 3 == 2) a.table.Step(kFrameTime);
         }
     }},
    {"a pile that touches a wall", 1, true,
     [](Arena& a) {
         // The bottom wall's arc is 108.65 px into the screen at mid-width.
         for (int k = 0; k < 30; ++k) PlaceBall(a, 512, 690, k % 5 ? 50 : 10, Vec2(40, -30), Vec2(0, -100));
     }},
    {"a pile of radius 10: labels wider than their balls", 1, true, [](Arena& a) { Pile(a, 100, 600, 40, 10); }},
    {"random placements with some overlaps", 1, true,
     [](Arena& a) {
         std::mt19937_64 rng(7);
         RandomBalls(a, rng, 120);
     }},
    {"circles with active cleared", 1, true,
     [](Arena& a) {
         std::mt19937_64 rng(11);
         RandomBalls(a, rng, 60);
         Pile(a, 512, 100, 5, 50);
         for (std::uint32_t k = 4; k < a.circleCount; k += 3) a.circles[k].active = false;
     }},
    {"labels of four digits on piles of radius 50 and 60", 1, true,
     [](Arena& a) {
         // Small balls far apart up to entry 1000, then piles numbered from 1000 on.
         for (int k = 0; a.circleCount < 1000; ++k) {
             PlaceBall(a, 60 + (k % 45) * 20.0, 60 + (k / 45) * 28.0, 2, Vec2(0, 0), Vec2(0, 0));
         }
         Pile(a, 512, 384, 20, 50);
         for (int k = 0; k < 20; ++k) PlaceBall(a, 800, 200, 60, Vec2(30, 30), Vec2(0, 100));
     }},
    {"piles of three with radii from 12 to 48: labels at the edge of their ball", 1, true,
     [](Arena& a) {
         for (int r = 12; r <= 48; ++r) {
             const int k = r - 12;
             const double x = 120 + (k % 8) * 100.0, y = 150 + (k / 8) * 110.0;
             for (int n = 0; n < 3; ++n) PlaceBall(a, x + 0.25 * (r % 3), y, r, Vec2(20, 0), Vec2(0, -40));
         }
     }},
    {"trails on over three frames", 3, false,
     [](Arena& a) {
         std::mt19937_64 rng(3);
         RandomBalls(a, rng, 60);
         Pile(a, 900, 600, 20, 50);
         Pile(a, 100, 100, 10, 10);
     }},
};

struct Case {
    TestScene scene;
    Path path;
    Shown shown;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.scene.name; }

class DrawPixelsTest : public ::testing::TestWithParam<Case> {};

TEST_P(DrawPixelsTest, BatchedPaintsTheLiteralOrdersPicture) {
    const Case& c = GetParam();
    if (!UsePath(c.path)) {
        if (std::getenv("ARENA_REQUIRE_DISPLAY") != nullptr) FAIL() << "no OpenGL display could be opened";
        GTEST_SKIP() << "no display: the OpenGL path is not compared";
    }
    auto arena = std::make_unique<Arena>();
    BuildArena(*arena);
    c.scene.build(*arena);

    Bitmap literal = NewPicture();
    Bitmap batched = NewPicture();
    int calls = 0;
    for (int frame = 0; frame < c.scene.frames; ++frame) {
        if (frame > 0) arena->table.Step(kFrameTime);
        al_set_target_bitmap(literal.get());
        DrawLiteral(*arena, c.scene.clearEachFrame, c.shown);
        al_set_target_bitmap(batched.get());
        calls = DrawBatched(*arena, c.scene.clearEachFrame, c.shown);
    }
    const Comparison result = Compare(literal.get(), batched.get());
    EXPECT_EQ(result.differing, 0) << "first difference at " << result.first;
    EXPECT_GT(result.drawn, 10000) << "hardly anything drawn: nothing to compare";
    // On the display, a handful of calls at most: one where labels and geometry alternate often.
    if (c.path == Path::kOpenGl) {
        EXPECT_LE(calls, kMostSeparateRuns);
        if (c.scene.manyRuns && c.shown.labels) {
            EXPECT_EQ(calls, 1);
        }
    }
    if (c.scene.overlaps) {
        EXPECT_GT(result.red, 0) << "the scene shows no overlap: nothing to compare";
    }
}

const TestScene& Named(const std::string& name) {
    for (const TestScene& scene : kScenes) {
        if (name == scene.name) return scene;
    }
    throw std::invalid_argument(name);
}

std::vector<Case> Cases(Path path) {
    std::vector<Case> cases;
    for (const TestScene& scene : kScenes) cases.push_back({scene, path, Shown()});
    // V, A and L: hidden drawings leave what the others paint as it was.
    cases.push_back({Named("gas 493"), path, ShownHiding(true, false, false)});
    cases.push_back({Named("60 quick clicks, a step after every third"), path, ShownHiding(false, true, false)});
    cases.push_back({Named("a pile of 150 of radius 10"), path, ShownHiding(false, false, true)});
    cases.push_back({Named("gas 1997 of radius 5"), path, ShownHiding(true, true, true)});
    cases.push_back({Named("trails on over three frames"), path, ShownHiding(true, false, true)});
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.scene.name; *p; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    const Shown& shown = info.param.shown;
    if (!shown.velocities) name += "_V";
    if (!shown.accelerations) name += "_A";
    if (!shown.labels) name += "_L";
    if (!shown.velocities || !shown.accelerations || !shown.labels) name += "_hidden";
    return name;
}

// The pile of 300 compares a batch that draws each run of one label only as
// often as counts; this says that it does draw fewer.
class LabelRepeatsTest : public ::testing::TestWithParam<Path> {};

TEST_P(LabelRepeatsTest, ARunOfOneLabelSettlesWellBeforeThreeHundredDraws) {
    if (!UsePath(GetParam())) GTEST_SKIP() << "no display";
    Bitmap picture = NewPicture();
    const std::uint32_t repeats = LabelRepeatsThatCount();
    EXPECT_GT(repeats, 0u);
    EXPECT_LT(repeats, 298u);
    EXPECT_EQ(LabelRepeatsThatCount(), repeats) << "measured once, then kept";
}

INSTANTIATE_TEST_SUITE_P(Memory, LabelRepeatsTest, ::testing::Values(Path::kMemory));
INSTANTIATE_TEST_SUITE_P(OpenGl, LabelRepeatsTest, ::testing::Values(Path::kOpenGl));

INSTANTIATE_TEST_SUITE_P(Memory, DrawPixelsTest, ::testing::ValuesIn(Cases(Path::kMemory)), CaseName);
INSTANTIATE_TEST_SUITE_P(OpenGl, DrawPixelsTest, ::testing::ValuesIn(Cases(Path::kOpenGl)), CaseName);

// Why a label is drawn as often as in the literal order wherever it leaves
// its ball: its anti-aliased edge blends with what lies below, so a second
// drawing on top of the first changes pixels.
TEST(DrawPixelsLabels, ALabelDrawnTwiceIsNotALabelDrawnOnce) {
    UsePath(Path::kMemory);
    Circle ball(100, 100, 10);
    Bitmap once = NewPicture();
    DrawLabel(ball, 47, al_map_rgb(0, 0, 255));
    Bitmap twice = NewPicture();
    DrawLabel(ball, 47, al_map_rgb(0, 0, 255));
    DrawLabel(ball, 47, al_map_rgb(0, 0, 255));
    EXPECT_GT(Compare(twice.get(), once.get()).differing, 0);
}

}  // namespace
