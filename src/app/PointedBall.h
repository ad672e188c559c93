#pragma once

#include <string>
#include <vector>

#include "arena/Arena.h"
#include "geometry/MotionState.h"
#include "geometry/Vec2.h"

// Inspect mode (key I): the ball under the pointer and its next contact, as
// the engine will take it. No Allegro here; PointedBallDraw.cpp draws it.

// How far ahead, in simulated seconds, a contact is shown.
constexpr double kPointedBallHorizon = 10.0;

// The entry of the ball under the point (x, y), topmost as the frame paints
// it: of the bodies BallDrawings paints, walls included, the last whose disc
// or outline covers the point. -1 when that is a wall, or when there is none.
int BallUnderPointer(const Arena& arena, double x, double y);

struct PointedBallView {
    int ball = -1;  // the entry inspected; -1: no ball under the pointer
    MotionState motion;
    double radius = 0.0;
    // The next contact within the horizon; partner -1 when there is none.
    int partner = -1;
    double timeUntil = 0.0;  // simulated seconds from now
    double at = 0.0;         // the simulated time it comes at
    // Where the two circles will be then.
    Vec2 ghost;
    Vec2 partnerGhost;
    double partnerRadius = 0.0;
};

// The ball under (x, y) and its next contact, in a world whose simulated
// time is `now`.
PointedBallView ViewPointedBall(const Arena& arena, double x, double y, double now);

// The panel's text, one line each: the ball's number, position, velocity,
// acceleration, the partner of its next contact and when it comes, or that
// none comes within the horizon.
std::vector<std::string> PanelLines(const PointedBallView& view);
