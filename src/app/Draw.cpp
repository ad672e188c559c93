#include "app/Draw.h"

#include "app/Figures.h"
#include "app/FrameBatch.h"
#include "app/LabelRepeats.h"

#include <allegro5/allegro_primitives.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

ALLEGRO_FONT* textFont = nullptr;
ALLEGRO_FONT* figuresFont = nullptr;
ALLEGRO_BITMAP* frameBitmap = nullptr;

namespace {

constexpr float kThickness = 3.0f;
constexpr double kHeadAngle = 2.0943951023931953;  // 2*pi/3: 60 degrees off the shaft
constexpr float kCentreX = kScreenWidth / 2.0f;  // the escape counter and the figures line are centred on it
constexpr float kCounterTop = 10.0f;             // the escape counter's top edge

// The three strokes of an arrow, each from its first point to its second, in
// the floats handed to the line drawing.
struct ArrowStrokes {
    float x[3][4];  // x1, y1, x2, y2 of the shaft and the two head strokes
};

ArrowStrokes Arrow(Vec2 from, Vec2 to) {
    const Vec2 d = to - from;
    // A body at rest gets a degenerate arrow; its zero-length head points nowhere in particular.
    const double theta = (d.x == 0.0 && d.y == 0.0) ? 0.0 : std::atan2(d.y, d.x);
    const double h = Length(d) / 10;
    const Vec2 head1 = to + h * Vec2(std::cos(theta + kHeadAngle), std::sin(theta + kHeadAngle));
    const Vec2 head2 = to + h * Vec2(std::cos(theta - kHeadAngle), std::sin(theta - kHeadAngle));
    const Vec2 starts[3] = {from, head1, head2};
    ArrowStrokes strokes;
    for (int k = 0; k < 3; ++k) {
        strokes.x[k][0] = static_cast<float>(starts[k].x);
        strokes.x[k][1] = static_cast<float>(starts[k].y);
        strokes.x[k][2] = static_cast<float>(to.x);
        strokes.x[k][3] = static_cast<float>(to.y);
    }
    return strokes;
}

ALLEGRO_COLOR Green() { return al_map_rgb(0, 255, 0); }
ALLEGRO_COLOR Magenta() { return al_map_rgb(255, 0, 255); }
ALLEGRO_COLOR Blue() { return al_map_rgb(0, 0, 255); }
ALLEGRO_COLOR Black() { return al_map_rgb(0, 0, 0); }

// Where a label's text goes: its centre, and the top of its line box.
struct LabelPlace {
    float x, y;
    char text[16];
};

LabelPlace PlaceLabel(const Circle& circle, std::uint32_t index) {
    // Integer halving, so the line box sits on the centre to the pixel below.
    const int lineHeight = al_get_font_line_height(textFont);
    LabelPlace place;
    place.x = static_cast<float>(circle.motion.pos.x);
    place.y = static_cast<float>(circle.motion.pos.y - lineHeight / 2);
    std::snprintf(place.text, sizeof place.text, "%u", index);
    return place;
}

}  // namespace

void DrawArrow(Vec2 from, Vec2 to, ALLEGRO_COLOR colour) {
    const ArrowStrokes a = Arrow(from, to);
    for (const auto& s : a.x) al_draw_line(s[0], s[1], s[2], s[3], colour, kThickness);
}

void DrawBody(const Circle& circle, ALLEGRO_COLOR colour, const Shown& shown) {
    const MotionState& m = circle.motion;
    const float x = static_cast<float>(m.pos.x);
    const float y = static_cast<float>(m.pos.y);
    const float r = static_cast<float>(circle.radius);
    // Filled first, so that with trails on the inside of a ball is clean again each frame.
    al_draw_filled_circle(x, y, r, Black());
    al_draw_circle(x, y, r, colour, kThickness);
    if (shown.velocities) DrawArrow(m.pos, m.pos + m.vel, Green());
    if (shown.accelerations) DrawArrow(m.pos, m.pos + m.acc, Magenta());
}

void DrawOutline(const Circle& circle, ALLEGRO_COLOR colour, const Shown& shown) {
    const MotionState& m = circle.motion;
    al_draw_circle(static_cast<float>(m.pos.x), static_cast<float>(m.pos.y),
                   static_cast<float>(circle.radius), colour, kThickness);
    if (shown.velocities) DrawArrow(m.pos, m.pos + m.vel, Blue());
}

void DrawLabel(const Circle& circle, std::uint32_t index, ALLEGRO_COLOR colour) {
    const LabelPlace place = PlaceLabel(circle, index);
    al_draw_textf(textFont, colour, place.x, place.y, ALLEGRO_ALIGN_CENTRE, "%u", index);
}

void DrawFiguresLine(const std::string& text) {
    constexpr float kMargin = 6.0f;
    const float height = static_cast<float>(al_get_font_line_height(figuresFont));
    float top = kCounterTop + static_cast<float>(al_get_font_line_height(textFont));
    // A long line (parts hidden, paused, a big scene) goes on as a second row
    // rather than off both sides of the window.
    const std::vector<std::string> rows =
        FitFigures(text, kScreenWidth - 4 * kMargin, [](const std::string& row) {
            return static_cast<float>(al_get_text_width(figuresFont, row.c_str()));
        });
    for (const std::string& row : rows) {
        const float halfWidth = static_cast<float>(al_get_text_width(figuresFont, row.c_str())) / 2.0f + kMargin;
        // On black, so that the arrows of a crowded scene do not hide the figures.
        al_draw_filled_rectangle(kCentreX - halfWidth, top, kCentreX + halfWidth, top + height, al_map_rgb(0, 0, 0));
        al_draw_text(figuresFont, al_map_rgb(255, 255, 0), kCentreX, top, ALLEGRO_ALIGN_CENTRE, row.c_str());
        top += height;
    }
}

// Every pixel the label can touch is painted by the circle's own body, the
// filled disc, when the ink box, widened by 3 pixels for the placement of
// glyphs and pixel sampling, lies within radius - 1 (the disc is drawn as an
// inscribed polygon, a twentieth of a pixel inside the circle). Far off the
// screen the float coordinates of disc and text part ways, so only centres
// near the screen qualify.
bool LabelInsideBody(const Arena& arena, std::uint32_t index) {
    const Circle& circle = arena.circles[index];
    const Vec2 pos = circle.motion.pos;
    if (!(std::fabs(pos.x) < 1e5 && std::fabs(pos.y) < 1e5 && circle.radius < 1e5)) return false;
    char text[16];
    std::snprintf(text, sizeof text, "%u", index);
    int bx = 0, by = 0, bw = 0, bh = 0;
    al_get_text_dimensions(textFont, text, &bx, &by, &bw, &bh);
    const double margin = 3.0;
    const double left = -al_get_text_width(textFont, text) / 2.0 + bx - margin;
    const double top = -(al_get_font_line_height(textFont) / 2) + by - margin;
    const double right = left + bw + 2 * margin;
    const double bottom = top + bh + 2 * margin;
    const double dx = std::max(-left, right);
    const double dy = std::max(-top, bottom);
    return std::sqrt(dx * dx + dy * dy) <= circle.radius - 1.0;
}

namespace {

// The literal order's drawings, each an Allegro call of its own.
void PaintLiteral(const Arena& arena, Drawing d, const Shown& shown) {
    const Circle& circle = arena.circles[d.index];
    switch (d.kind) {
        case DrawingKind::kBodyGreen: DrawBody(circle, Green(), shown); break;
        case DrawingKind::kLabelWhite:
            if (shown.labels) DrawLabel(circle, d.index, al_map_rgb(255, 255, 255));
            break;
        case DrawingKind::kBodyRed: DrawBody(circle, al_map_rgb(255, 0, 0), shown); break;
        case DrawingKind::kLabelBlue:
            if (shown.labels) DrawLabel(circle, d.index, Blue());
            break;
    }
}

// The same drawings gathered in a batch, with the same floats.
class BatchPainter {
public:
    BatchPainter(FrameBatch& batch, const Shown& shown) : batch_(batch), shown_(shown) {}

    void Arrow(Vec2 from, Vec2 to, ALLEGRO_COLOR colour) {
        const ArrowStrokes a = ::Arrow(from, to);
        for (const auto& s : a.x) batch_.Line(s[0], s[1], s[2], s[3], colour, kThickness);
    }

    void Body(const Circle& circle, ALLEGRO_COLOR colour) {
        const MotionState& m = circle.motion;
        const float x = static_cast<float>(m.pos.x);
        const float y = static_cast<float>(m.pos.y);
        const float r = static_cast<float>(circle.radius);
        batch_.FilledCircle(x, y, r, Black());
        batch_.Circle(x, y, r, colour, kThickness);
        if (shown_.velocities) Arrow(m.pos, m.pos + m.vel, Green());
        if (shown_.accelerations) Arrow(m.pos, m.pos + m.acc, Magenta());
    }

    void Outline(const Circle& circle, ALLEGRO_COLOR colour) {
        const MotionState& m = circle.motion;
        batch_.Circle(static_cast<float>(m.pos.x), static_cast<float>(m.pos.y), static_cast<float>(circle.radius),
                      colour, kThickness);
        if (shown_.velocities) Arrow(m.pos, m.pos + m.vel, Blue());
    }

    void Label(const Circle& circle, std::uint32_t index, ALLEGRO_COLOR colour) {
        if (!shown_.labels) return;
        const LabelPlace place = PlaceLabel(circle, index);
        if (batch_.CentredText(colour, place.x, place.y, place.text)) return;
        // A glyph the batch cannot take: the text itself, in its place in the order.
        batch_.Flush();
        al_draw_text(textFont, colour, place.x, place.y, ALLEGRO_ALIGN_CENTRE, place.text);
    }

    void Paint(const Arena& arena, Drawing d) {
        const Circle& circle = arena.circles[d.index];
        switch (d.kind) {
            case DrawingKind::kBodyGreen: Body(circle, Green()); break;
            case DrawingKind::kLabelWhite: Label(circle, d.index, al_map_rgb(255, 255, 255)); break;
            case DrawingKind::kBodyRed: Body(circle, al_map_rgb(255, 0, 0)); break;
            case DrawingKind::kLabelBlue: Label(circle, d.index, Blue()); break;
        }
    }

private:
    FrameBatch& batch_;
    const Shown& shown_;
};

}  // namespace

void DrawSceneLiteral(const Arena& arena, const Shown& shown) {
    for (std::uint32_t k = 0; k < 4; ++k) DrawOutline(arena.circles[k], al_map_rgb(255, 255, 255), shown);
    LiteralBallDrawings(arena, [&arena, &shown](Drawing d) { PaintLiteral(arena, d, shown); });
}

int DrawScene(const Arena& arena, const Shown& shown) {
    const std::uint32_t labelRepeats = shown.labels ? LabelRepeatsThatCount() : 0;
    std::vector<OverlapPair> pairs;
    FindOverlaps(arena.circles.data(), arena.circleCount, pairs);
    std::vector<Drawing> drawings;
    BallDrawings(arena, pairs, [&arena](std::uint32_t index) { return LabelInsideBody(arena, index); }, drawings,
                 labelRepeats);

    // Runs of geometry and of labels, the walls' geometry first.
    int runs = 1;
    bool label = false;
    for (Drawing d : drawings) {
        const bool isLabel = d.kind == DrawingKind::kLabelWhite || d.kind == DrawingKind::kLabelBlue;
        if (isLabel && !shown.labels) continue;
        if (isLabel != label) ++runs;
        label = isLabel;
    }
    FrameBatch batch(shown.labels ? textFont : nullptr, runs > kMostSeparateRuns);
    BatchPainter painter(batch, shown);
    for (std::uint32_t k = 0; k < 4; ++k) painter.Outline(arena.circles[k], al_map_rgb(255, 255, 255));
    // Later drawings cover earlier ones: an overlapping ball ends red with a
    // blue label, and a wall it overlaps is drawn as a red, black-filled body.
    for (Drawing d : drawings) painter.Paint(arena, d);
    batch.Flush();
    return batch.Calls();
}

void DrawFrame(ALLEGRO_DISPLAY* display, const Arena& arena, bool clearEachFrame, const std::string& figuresLine,
               const Shown& shown, const std::function<void()>& overlay) {
    al_set_target_bitmap(frameBitmap);
    if (clearEachFrame) al_clear_to_color(al_map_rgb(0, 0, 0));

    const int escapeCount = EscapeCount(arena);
    DrawScene(arena, shown);

    al_draw_textf(textFont, al_map_rgb(0, 255, 255), kCentreX, kCounterTop, ALLEGRO_ALIGN_CENTRE,
                  "Escape count %d", escapeCount);
    if (!figuresLine.empty()) DrawFiguresLine(figuresLine);

    al_set_target_backbuffer(display);
    al_draw_bitmap(frameBitmap, 0, 0, 0);
    if (overlay) overlay();
    al_flip_display();
}
