#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Command line of arena-sim.

enum class Scene { Demo, Gas, Clicks };

constexpr int kMaxGasBalls = 540;     // the denser grid holds 540 balls inside the walls
constexpr int kMaxClickBalls = 1996;  // the array's 2001 entries less four walls and the first ball
constexpr int kDefaultGasBalls = 200;
constexpr int kDefaultClickBalls = 20;
constexpr double kMaxSeconds = 100000.0;

struct Options {
    Scene scene = Scene::Demo;
    int balls = 0;  // after parsing: the scene's ball count (0 for demo)
    double seconds = 10.0;
    std::int64_t steps = 600;  // seconds in whole steps of 1/60 s, rounded to nearest
    std::uint64_t seed = 12345;
    bool log = false;
    bool json = false;
    bool help = false;
};

struct ParseResult {
    bool ok = false;
    std::string error;  // one line, without the program name, when !ok
    Options options;
};

// args excludes the program name.
ParseResult ParseOptions(const std::vector<std::string>& args);

const char* SceneName(Scene scene);

std::string Usage();
