/*
 * Builds circles with serial ids, stores new velocities and accelerations before notifying the
 * owner table, and tests two circles for overlap.
 */
#include "geometry/Circle.h"

#include <cmath>

namespace {
std::int32_t circleIdCounter = 0;
constexpr double kPi = 3.141592653589793;
}  // namespace

std::int32_t NextCircleId() { return circleIdCounter++; }

Circle::Circle(double x, double y, double r)
    : id(NextCircleId()),
      motion{Vec2(x, y), Vec2(0.0, 0.0), Vec2(0.0, 0.0)},
      mass(0.0),
      radius(std::fabs(r)),
      fixed(false),
      active(true),
      owner(nullptr) {
    // Left to right, as written: pi*|r|*|r| differs from pi*(r*r) in the last bit for some radii.
    mass = kPi * std::fabs(r) * std::fabs(r);
}

void Circle::SetVelocity(double x, double y) {
    motion.vel = Vec2(x, y);
    // Must follow the store, so that the table finds the new velocity.
    NotifyOwner(*this);
}

void Circle::SetAcceleration(double x, double y) {
    motion.acc = Vec2(x, y);
    NotifyOwner(*this);
}

bool Overlaps(const Circle& a, const Circle& b) {
    const double s = a.radius + b.radius;
    const double dx = b.motion.pos.x - a.motion.pos.x;
    const double dy = b.motion.pos.y - a.motion.pos.y;
    // Squares avoid a root: radii 2 and 3, centres offset by (3, 4), give 25 > 25, false.
    return s * s > dx * dx + dy * dy;
}
