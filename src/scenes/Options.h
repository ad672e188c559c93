#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "arena/Arena.h"
#include "table/StepEngine.h"

// The command line of arena-sim and arena-demo: one set of scene options,
// plus what only one of the two programs takes.

enum class Scene { Demo, Gas, Clicks };
enum class Program { ArenaSim, ArenaDemo };

constexpr int kMaxBalls = kMaxCircles - 4;           // the array's entries less the four walls
// The gas scene of arena-sim takes as many balls as its grid holds, up to
// this; the fast and literal engines keep an entry per pair of balls, so
// they take at most kMaxPairedBalls (some 3 GB of entries there).
constexpr int kMaxGasBalls = 100000;
constexpr int kMaxPairedBalls = 20000;
constexpr int kMaxClickBalls = kMaxCircles - 5;      // ... and less the first ball
constexpr int kDefaultGasBalls = 200;
constexpr int kDefaultClickBalls = 20;
constexpr double kDefaultGasRadius = 10.0;
constexpr double kMinGasRadius = 1.0;    // a smaller ball is not a visible pixel
constexpr double kMaxGasRadius = 100.0;  // the first grid point still clears the walls
constexpr double kMaxSeconds = 100000.0;

struct Options {
    Scene scene = Scene::Demo;
    int balls = 0;  // after parsing: the scene's ball count (0 for demo)
    double radius = kDefaultGasRadius;  // of the gas balls
    double seconds = 10.0;              // arena-sim only
    std::int64_t steps = 600;  // seconds in whole steps of 1/60 s, rounded to nearest
    std::uint64_t seed = 12345;
    StepEngine engine = StepEngine::Fast;
    bool log = false;    // arena-sim only
    bool json = false;   // arena-sim only
    std::string series;  // arena-sim only: the CSV file of --series, empty for none
    bool stats = false;  // arena-demo only: show the figures line from the start
    std::string record;  // arena-demo only: the file the run's inputs are written to, if any
    std::string replay;  // the record whose run is played again, if any; it names the scene
    bool help = false;
};

struct ParseResult {
    bool ok = false;
    std::string error;  // one line, without the program name, when !ok
    Options options;
};

// args excludes the program name.
ParseResult ParseOptions(const std::vector<std::string>& args, Program program = Program::ArenaSim);

const char* SceneName(Scene scene);
const char* ProgramName(Program program);

std::string Usage(Program program = Program::ArenaSim);
