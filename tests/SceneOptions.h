#pragma once

#include <cstdint>

#include "scenes/Options.h"

// A scene's options as the command line would give them, the rest at their defaults.
inline Options SceneOptions(Scene scene, int balls, std::int64_t steps = 600) {
    Options o;
    o.scene = scene;
    o.balls = balls;
    o.steps = steps;
    return o;
}
