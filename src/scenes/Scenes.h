#pragma once

#include <cstdint>

#include "arena/Arena.h"
#include "geometry/Vec2.h"
#include "scenes/Options.h"

// Reproducible scenes built on the demo's arena.

// 64-bit linear congruential generator; Next() advances, then yields a
// uniform number in [0, 1) from the top 53 bits.
class SceneRandom {
public:
    explicit SceneRandom(std::uint64_t seed) : state_(seed) {}
    double Next();
    std::uint64_t State() const { return state_; }

private:
    std::uint64_t state_;
};

// Distance between neighbouring gas balls: 2.2 radii. At the default radius
// more than 493 balls (17 full rows of 29) sit 21 apart, as the runs and
// benchmarks of those scenes are measured; up to 493 sit 22 apart.
double GasSpacing(int n, double radius);

// Grid point of gas ball k out of n, row by row from (200, 200): as many
// columns as fit in 624 pixels, rows downwards.
Vec2 GasPosition(int k, int n, double radius = kDefaultGasRadius);

// The most gas balls of this radius: the leading grid points whose ball
// clears every wall by at least a pixel, at most kMaxGasBalls.
int GasCapacity(double radius);

// The four walls and n balls of the radius under acceleration (0, -100),
// their velocities drawn from the generator in ball order, vx then vy.
void BuildGas(Arena& arena, int n, std::uint64_t seed, double radius = kDefaultGasRadius);

// Launches the clicks scene's balls: one before every sixth step, from step 0 on.
class ClickFeeder {
public:
    ClickFeeder(int clicks, std::uint64_t seed) : random_(seed), left_(clicks) {}

    // Called before step number `step` (0-based). Returns the number of balls
    // added (0 or 1).
    int BeforeStep(Arena& arena, std::int64_t step);
    int Made() const { return made_; }

private:
    SceneRandom random_;
    int left_;
    int made_ = 0;
};

// Builds the chosen scene's starting state (clicks: the arena before any
// click) and sets the table's step engine.
void BuildScene(Arena& arena, const Options& options);
