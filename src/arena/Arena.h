#pragma once

#include <cstdint>
#include <vector>

#include "geometry/Circle.h"
#include "table/CollTable.h"

// The demo's world without a window: four fixed wall circles whose arcs pass
// through the corners of the 1024 x 768 screen, one first ball, and the balls
// launched by clicks. The demo, the headless runner and the tests all build
// it here, so they cannot drift apart.

constexpr int kMaxCircles = 2001;  // the four walls and at most 1997 balls
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr double kFrameTime = 1.0 / 60.0;

// Centre and radius of a wall circle.
struct WallShape {
    double x, y, r;
};

// Left, right, top, bottom: entries and slots 0 to 3. The radii are
// sqrt(1536^2 + 384^2) and sqrt(512^2 + 1152^2): each wall circle passes
// through two neighbouring corners of the screen.
constexpr WallShape kWalls[4] = {
    {-1536, 384, 1583.2725602371816},
    {2560, 384, 1583.2725602371816},
    {512, -1152, 1260.6537986299013},
    {512, 1920, 1260.6537986299013},
};

struct Arena {
    // Never resized once built: the table holds pointers into it.
    std::vector<Circle> circles;
    std::uint32_t circleCount = 0;  // entries in use; entry k is slot k of table
    CollTable table;
    std::int32_t mouseX = 0;  // last known pointer position; balls fly towards it
    std::int32_t mouseY = 0;
};

// Fills a fresh Arena with the four fixed walls only (entries and slots 0-3),
// the table sized for 100 slots, room for `capacity` circles in all.
void BuildWalls(Arena& arena, std::size_t capacity = kMaxCircles);

// The demo's start: the walls, then the first ball in entry 4, at rest under a
// downward acceleration.
void BuildArena(Arena& arena);

// Registers a ball of radius r at (x, y) with the given motion in the next
// free entry. Returns false, changing nothing, when the array is full.
bool PlaceBall(Arena& arena, double x, double y, double r, Vec2 vel, Vec2 acc);

// Launches a ball of radius r from the screen centre towards (mouseX, mouseY),
// under an upward acceleration. Returns false, changing nothing, when the
// array is full.
bool AddBall(Arena& arena, double r);

// Balls (entries from 4 on) whose centre is strictly outside the screen.
int EscapeCount(const Arena& arena);
