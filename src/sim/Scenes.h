#pragma once

#include <cstdint>

#include "Arena/Arena.h"
#include "geometry/Vec2.h"
#include "sim/Options.h"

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

// Grid point of gas ball k out of n: spacing 22, or 21 above 493 balls so
// that 540 still fit between the walls.
Vec2 GasPosition(int k, int n);

// The four walls and n balls of radius 10 under acceleration (0, -100), their
// velocities drawn from the generator in ball order, vx then vy.
void BuildGas(Arena& arena, int n, std::uint64_t seed);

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

// Builds the chosen scene's starting state (clicks: the arena before any click).
void BuildScene(Arena& arena, const Options& options);
