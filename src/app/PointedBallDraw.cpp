#include "app/PointedBallDraw.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_primitives.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/Draw.h"

namespace {

// Orange, a colour no other drawing uses; the partner's ghost and the line
// to it in a paler tone of it.
ALLEGRO_COLOR InspectColour() { return al_map_rgb(255, 160, 0); }
ALLEGRO_COLOR PartnerColour() { return al_map_rgb(255, 220, 150); }

constexpr float kOutline = 3.0f;  // as thick as every other outline, so that it covers the green one
constexpr float kGhost = 2.0f;
constexpr float kGap = 16.0f;     // between the ball and its panel
constexpr float kPadding = 6.0f;
constexpr float kMargin = 4.0f;   // the panel stays this far inside the window

void Ring(Vec2 centre, double radius, ALLEGRO_COLOR colour, float thickness) {
    al_draw_circle(static_cast<float>(centre.x), static_cast<float>(centre.y), static_cast<float>(radius), colour,
                   thickness);
}

// The line from the ball's ghost to its partner's: to the partner's centre,
// or, for a wall, whose centre lies far off the window, to the nearest point
// of its outline, where the contact is.
void JoiningLine(const PointedBallView& view) {
    Vec2 end = view.partnerGhost;
    if (view.partner < 4) {
        Vec2 towards = view.ghost - view.partnerGhost;
        towards.Normalize();
        end = view.partnerGhost + towards * view.partnerRadius;
    }
    al_draw_line(static_cast<float>(view.ghost.x), static_cast<float>(view.ghost.y), static_cast<float>(end.x),
                 static_cast<float>(end.y), PartnerColour(), kGhost);
}

// On black, with an orange border, beside the ball: on its right where it
// fits, otherwise on its left, and always inside the window.
void Panel(const PointedBallView& view) {
    const std::vector<std::string> lines = PanelLines(view);
    const float lineHeight = static_cast<float>(al_get_font_line_height(figuresFont));
    float width = 0.0f;
    for (const std::string& line : lines) {
        width = std::max(width, static_cast<float>(al_get_text_width(figuresFont, line.c_str())));
    }
    width += 2 * kPadding;
    const float height = lineHeight * static_cast<float>(lines.size()) + 2 * kPadding;
    const float x = static_cast<float>(view.motion.pos.x);
    const float y = static_cast<float>(view.motion.pos.y);
    const float r = static_cast<float>(view.radius);
    float left = x + r + kGap;
    if (left + width > kScreenWidth - kMargin) left = x - r - kGap - width;
    left = std::clamp(left, kMargin, std::max(kMargin, kScreenWidth - kMargin - width));
    const float top = std::clamp(y - height / 2, kMargin, std::max(kMargin, kScreenHeight - kMargin - height));

    al_draw_filled_rectangle(left, top, left + width, top + height, al_map_rgb(0, 0, 0));
    al_draw_rectangle(left, top, left + width, top + height, InspectColour(), kGhost);
    float lineTop = top + kPadding;
    for (const std::string& line : lines) {
        al_draw_text(figuresFont, al_map_rgb(255, 255, 255), left + kPadding, lineTop, ALLEGRO_ALIGN_LEFT,
                     line.c_str());
        lineTop += lineHeight;
    }
}

}  // namespace

void DrawPointedBallView(const PointedBallView& view) {
    if (view.ball < 0) {
        // The lower right corner: the physics panel (G) takes the lower left.
        al_draw_text(figuresFont, InspectColour(), kScreenWidth - kMargin - kPadding,
                     kScreenHeight - kMargin - static_cast<float>(al_get_font_line_height(figuresFont)),
                     ALLEGRO_ALIGN_RIGHT, "inspect: point at a ball");
        return;
    }
    if (view.partner >= 0) {
        Ring(view.partnerGhost, view.partnerRadius, PartnerColour(), kGhost);
        JoiningLine(view);
        Ring(view.ghost, view.radius, InspectColour(), kGhost);
    }
    Ring(view.motion.pos, view.radius, InspectColour(), kOutline);
    Panel(view);
}
