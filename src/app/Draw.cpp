#include "app/Draw.h"

#include <allegro5/allegro_primitives.h>

#include <cmath>

ALLEGRO_FONT* textFont = nullptr;
ALLEGRO_FONT* figuresFont = nullptr;
ALLEGRO_BITMAP* frameBitmap = nullptr;

namespace {

constexpr float kThickness = 3.0f;
constexpr double kHeadAngle = 2.0943951023931953;  // 2*pi/3: 60 degrees off the shaft

}  // namespace

void DrawArrow(Vec2 from, Vec2 to, ALLEGRO_COLOR colour) {
    const Vec2 d = to - from;
    // A body at rest gets a degenerate arrow; its zero-length head points nowhere in particular.
    const double theta = (d.x == 0.0 && d.y == 0.0) ? 0.0 : std::atan2(d.y, d.x);
    const double h = Length(d) / 10;
    const Vec2 head1 = to + h * Vec2(std::cos(theta + kHeadAngle), std::sin(theta + kHeadAngle));
    const Vec2 head2 = to + h * Vec2(std::cos(theta - kHeadAngle), std::sin(theta - kHeadAngle));
    al_draw_line(static_cast<float>(from.x), static_cast<float>(from.y),
                 static_cast<float>(to.x), static_cast<float>(to.y), colour, kThickness);
    al_draw_line(static_cast<float>(head1.x), static_cast<float>(head1.y),
                 static_cast<float>(to.x), static_cast<float>(to.y), colour, kThickness);
    al_draw_line(static_cast<float>(head2.x), static_cast<float>(head2.y),
                 static_cast<float>(to.x), static_cast<float>(to.y), colour, kThickness);
}

void DrawBody(const Circle& circle, ALLEGRO_COLOR colour) {
    const MotionState& m = circle.motion;
    const float x = static_cast<float>(m.pos.x);
    const float y = static_cast<float>(m.pos.y);
    const float r = static_cast<float>(circle.radius);
    // Filled first, so that with trails on the inside of a ball is clean again each frame.
    al_draw_filled_circle(x, y, r, al_map_rgb(0, 0, 0));
    al_draw_circle(x, y, r, colour, kThickness);
    DrawArrow(m.pos, m.pos + m.vel, al_map_rgb(0, 255, 0));
    DrawArrow(m.pos, m.pos + m.acc, al_map_rgb(255, 0, 255));
}

void DrawOutline(const Circle& circle, ALLEGRO_COLOR colour) {
    const MotionState& m = circle.motion;
    al_draw_circle(static_cast<float>(m.pos.x), static_cast<float>(m.pos.y),
                   static_cast<float>(circle.radius), colour, kThickness);
    DrawArrow(m.pos, m.pos + m.vel, al_map_rgb(0, 0, 255));
}

void DrawLabel(const Circle& circle, std::uint32_t index, ALLEGRO_COLOR colour) {
    // Integer halving, so the line box sits on the centre to the pixel below.
    const int lineHeight = al_get_font_line_height(textFont);
    al_draw_textf(textFont, colour, static_cast<float>(circle.motion.pos.x),
                  static_cast<float>(circle.motion.pos.y - lineHeight / 2), ALLEGRO_ALIGN_CENTRE,
                  "%u", index);
}

void DrawFiguresLine(const std::string& text) {
    const float top = 10.0f + static_cast<float>(al_get_font_line_height(textFont));
    const float halfWidth = static_cast<float>(al_get_text_width(figuresFont, text.c_str())) / 2.0f + 6.0f;
    const float height = static_cast<float>(al_get_font_line_height(figuresFont));
    // On black, so that the arrows of a crowded scene do not hide the figures.
    al_draw_filled_rectangle(512.0f - halfWidth, top, 512.0f + halfWidth, top + height, al_map_rgb(0, 0, 0));
    al_draw_text(figuresFont, al_map_rgb(255, 255, 0), 512.0f, top, ALLEGRO_ALIGN_CENTRE, text.c_str());
}

void DrawFrame(ALLEGRO_DISPLAY* display, const Arena& arena, bool clearEachFrame, const std::string& figuresLine) {
    al_set_target_bitmap(frameBitmap);
    if (clearEachFrame) al_clear_to_color(al_map_rgb(0, 0, 0));

    for (std::uint32_t k = 0; k < 4; ++k) DrawOutline(arena.circles[k], al_map_rgb(255, 255, 255));

    const int escapeCount = EscapeCount(arena);

    // Later drawings cover earlier ones: an overlapping ball ends red with a
    // blue label, and a wall it overlaps is drawn as a red, black-filled body.
    for (std::uint32_t i = 4; i < arena.circleCount; ++i) {
        const Circle& ball = arena.circles[i];
        if (ball.active) {
            DrawBody(ball, al_map_rgb(0, 255, 0));
            DrawLabel(ball, i, al_map_rgb(255, 255, 255));
        }
        ForEachOverlap(arena, i, [&](std::uint32_t j) {
            DrawBody(ball, al_map_rgb(255, 0, 0));
            DrawBody(arena.circles[j], al_map_rgb(255, 0, 0));
            DrawLabel(ball, i, al_map_rgb(0, 0, 255));
        });
    }

    al_draw_textf(textFont, al_map_rgb(0, 255, 255), 512.0f, 10.0f, ALLEGRO_ALIGN_CENTRE,
                  "Escape count %d", escapeCount);
    if (!figuresLine.empty()) DrawFiguresLine(figuresLine);

    al_set_target_backbuffer(display);
    al_draw_bitmap(frameBitmap, 0, 0, 0);
    al_flip_display();
}
