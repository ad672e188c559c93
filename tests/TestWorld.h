#pragma once

#include <deque>
#include <vector>

#include "geometry/Circle.h"
#include "table/CollTable.h"

// A table and its circles, in slot order; a deque keeps their addresses stable.
struct World {
    std::deque<Circle> circles;
    CollTable table;

    Circle& Add(double x, double y, double r, Vec2 vel = Vec2(), Vec2 acc = Vec2()) {
        circles.emplace_back(x, y, r);
        Circle& c = circles.back();
        c.motion.vel = vel;
        c.motion.acc = acc;
        table.AddCircle(&c);
        return c;
    }
    std::vector<const Circle*> All() const {
        std::vector<const Circle*> all;
        for (const Circle& c : circles) all.push_back(&c);
        return all;
    }
};
