/*
 * Builds each scene's starting state and feeds in the click balls during a run. Gas velocities and
 * click targets come from a seeded generator, so the order of draws is part of the result.
 */
#include "sim/Scenes.h"

namespace {

constexpr int kDenseAbove = 493;  // more balls than this need the tighter grid
constexpr std::int64_t kClickEvery = 6;  // steps between two clicks

}  // namespace

double SceneRandom::Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    // The shift leaves 53 bits, which a double holds exactly, so the largest result is 1 - 2^-53.
    return static_cast<double>(state_ >> 11) * 0x1.0p-53;
}

// Spacing 22 gives 624 / 22 + 1 = 29 columns, and 493 balls fill 17 rows; spacing 21 gives 30
// columns, and 540 fill 18.
Vec2 GasPosition(int k, int n) {
    const int s = n <= kDenseAbove ? 22 : 21;
    const int columns = 624 / s + 1;
    return Vec2(200.0 + (k % columns) * s, 200.0 + (k / columns) * s);
}

void BuildGas(Arena& arena, int n, std::uint64_t seed) {
    BuildWalls(arena);
    SceneRandom random(seed);
    for (int k = 0; k < n; ++k) {
        // Separate statements fix the draw order, which function arguments would leave
        // unspecified.
        const double vx = -200.0 + 400.0 * random.Next();
        const double vy = -200.0 + 400.0 * random.Next();
        const Vec2 p = GasPosition(k, n);
        PlaceBall(arena, p.x, p.y, 10.0, Vec2(vx, vy), Vec2(0.0, -100.0));
    }
}

int ClickFeeder::BeforeStep(Arena& arena, std::int64_t step) {
    if (left_ <= 0 || step % kClickEvery != 0) return 0;
    const double x = 100.0 + 824.0 * random_.Next();
    const double y = 100.0 + 568.0 * random_.Next();
    // A pointer reports whole pixels: the pixel the point lies in.
    arena.mouseX = static_cast<std::int32_t>(x);
    arena.mouseY = static_cast<std::int32_t>(y);
    const double radius = made_ % 2 == 0 ? 50.0 : 10.0;  // button 1, then button 2
    // A refused ball stays due and keeps its radius, but its two draws are spent, so the next try
    // aims elsewhere.
    if (!AddBall(arena, radius)) return 0;
    --left_;
    ++made_;
    return 1;
}

void BuildScene(Arena& arena, const Options& options) {
    switch (options.scene) {
        case Scene::Demo:
        case Scene::Clicks:
            BuildArena(arena);
            break;
        case Scene::Gas:
            BuildGas(arena, options.balls, options.seed);
            break;
    }
}
