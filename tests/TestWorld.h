#pragma once

#include <deque>
#include <vector>

#include "geometry/Circle.h"
#include "resolver/Resolver.h"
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

// --- Simultaneous contacts ------------------------------------------------

// n pairs of balls, each pair meeting head on at the same instant (after
// 1 s): every difference of positions and velocities is exact, so every
// time ties.
inline void SymmetricPairs(World& w, int n) {
    w.table.Reset(2 * n);
    for (int k = 0; k < n; ++k) {
        w.Add(100.0 * k, 0, 5, Vec2(10, 0));
        w.Add(100.0 * k + 30, 0, 5, Vec2(-10, 0));
    }
}

// A ball at rest struck from both sides at the same instant, exactly at
// 0.5 s: its response to the first contact must be seen by the second.
inline void StruckFromBothSides(World& w) {
    w.table.Reset(3);
    w.Add(0, 0, 1, Vec2(16, 0));
    w.Add(10, 0, 1);
    w.Add(20, 0, 1, Vec2(-16, 0));
}

// --- A hook that changes a third circle -----------------------------------

// What ThirdCircleHook does besides the response: the circle in slot `slot`
// of the pair's table, unless it is one of the two, gets the velocity
// `velocity` (with `relative`: its own velocity plus that), through its
// setter, as a hook must.
struct ThirdCircleChange {
    int slot = 2;
    Vec2 velocity;
    bool relative = false;
};
inline ThirdCircleChange thirdCircleChange;

inline void ThirdCircleHook(Circle& first, Circle& second) {
    ResolveCollision(first, second);
    const CollTable* table = first.owner;
    const ThirdCircleChange& change = thirdCircleChange;
    if (table == nullptr || change.slot >= static_cast<int>(table->slots.size())) return;
    Circle* third = table->slots[change.slot];
    if (third == nullptr || third == &first || third == &second) return;
    const Vec2 v = change.relative ? third->motion.vel + change.velocity : change.velocity;
    third->SetVelocity(v.x, v.y);
}
