#pragma once

#include <cstdint>

#include "geometry/MotionState.h"

class CollTable;

// Returns the current serial number, then increments it; the first call gives 0.
std::int32_t NextCircleId();

// One circular body: a ball or a wall. A plain value; a copy keeps id and owner.
struct Circle {
    std::int32_t id;
    MotionState motion;
    double mass;
    double radius;
    bool fixed;    // the collision response never moves a fixed circle
    bool active;   // only active circles are advanced by the time step
    CollTable* owner;  // table the circle is registered in; not owned

    // At rest at (x, y) with radius |r| and mass pi*|r|*|r|.
    Circle(double x, double y, double r);

    // These store the new vector, then tell the owner table so that the
    // circle's pair times are recomputed.
    void SetVelocity(double x, double y);
    void SetAcceleration(double x, double y);
};

// Tells the table the circle is registered in, if any, that the circle
// changed, so that its pair times are recomputed. The table defines it
// (table/CollTable.cpp): a circle knows its table only by this back reference.
void NotifyOwner(Circle& circle);

// Strict: circles that just touch do not overlap; any NaN gives false.
bool Overlaps(const Circle& a, const Circle& b);
