#pragma once

#include "app/PointedBall.h"

// Inspect mode's overlay, drawn on the current target over the finished
// picture: the inspected ball outlined in orange, its panel beside it, and
// where the ball and its partner will be at their next contact, joined by a
// line. With no ball under the pointer, a hint in the lower right corner.
void DrawPointedBallView(const PointedBallView& view);
