#include "app/PointedBall.h"

#include <cstdio>

#include "app/BallDrawings.h"
#include "geometry/OverlapScan.h"
#include "step/AdvanceCircle.h"
#include "table/CollTable.h"

namespace {

// Half the thickness of an outline: a body covers its disc and that much
// beyond it.
constexpr double kHalfOutline = 1.5;

bool Covers(const Circle& circle, double x, double y) {
    const Vec2 d = Vec2(x, y) - circle.motion.pos;
    const double reach = circle.radius + kHalfOutline;
    return Dot(d, d) <= reach * reach;
}

// Where one pass of t straight to the contact puts the circle: the advance
// Step makes (an inactive circle stays put). Step's passes on the way give
// the same place up to rounding, far below a pixel.
Vec2 GhostAt(const Circle& circle, double t) {
    Circle moved = circle;
    if (moved.active) AdvanceCircle(moved, t);
    return moved.motion.pos;
}

std::string Format(const char* format, double a, double b) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string CircleName(int entry) {
    static const char* const walls[4] = {"the left wall", "the right wall", "the top wall", "the bottom wall"};
    if (entry < 4) return walls[entry];
    return "ball " + std::to_string(entry);
}

}  // namespace

int BallUnderPointer(const Arena& arena, double x, double y) {
    std::vector<OverlapPair> pairs;
    FindOverlaps(arena.circles.data(), arena.circleCount, pairs);
    std::vector<Drawing> drawings;
    // Labels do not decide what covers what; no font is needed to place them.
    BallDrawings(arena, pairs, [](std::uint32_t) { return true; }, drawings);
    for (auto d = drawings.rbegin(); d != drawings.rend(); ++d) {
        const bool body = d->kind == DrawingKind::kBodyGreen || d->kind == DrawingKind::kBodyRed;
        if (!body || !Covers(arena.circles[d->index], x, y)) continue;
        return d->index >= 4 ? static_cast<int>(d->index) : -1;
    }
    return -1;
}

PointedBallView ViewPointedBall(const Arena& arena, double x, double y, double now) {
    PointedBallView view;
    view.ball = BallUnderPointer(arena, x, y);
    if (view.ball < 0) return view;
    const Circle& ball = arena.circles[view.ball];
    view.motion = ball.motion;
    view.radius = ball.radius;

    // Entries are the table's slots.
    const ContactAhead next = arena.table.NextContact(view.ball);
    if (next.partner < 0 || !(next.time <= kPointedBallHorizon)) return view;
    const Circle& partner = arena.circles[next.partner];
    view.partner = next.partner;
    view.timeUntil = next.time;
    view.at = now + next.time;
    view.ghost = GhostAt(ball, next.time);
    view.partnerGhost = GhostAt(partner, next.time);
    view.partnerRadius = partner.radius;
    return view;
}

std::vector<std::string> PanelLines(const PointedBallView& view) {
    if (view.ball < 0) return {};
    const MotionState& m = view.motion;
    std::vector<std::string> lines = {
        "ball " + std::to_string(view.ball),
        Format("position (%.1f, %.1f)", m.pos.x, m.pos.y),
        Format("velocity (%.1f, %.1f)", m.vel.x, m.vel.y),
        Format("acceleration (%.1f, %.1f)", m.acc.x, m.acc.y),
    };
    if (view.partner < 0) {
        lines.push_back(Format("no contact within %.0f s", kPointedBallHorizon, 0.0));
        return lines;
    }
    lines.push_back("next contact: " + CircleName(view.partner));
    lines.push_back(Format("in %.5f s, at t = %.5f s", view.timeUntil, view.at));
    return lines;
}
