#include "scenes/Scenes.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kDenseAbove = 493;  // more balls than this at the default radius take the tighter grid
constexpr std::int64_t kClickEvery = 6;  // steps between two clicks
constexpr double kGridOrigin = 200.0;
constexpr double kGridWidth = 624.0;

// The distance from a square root of squares, exactly rounded operations all:
// the C library may pick its hypot by the processor's features, and the
// capacity must not depend on the processor. (Nothing here overflows.)
bool ClearOfWalls(Vec2 p, double radius) {
    for (const WallShape& wall : kWalls) {
        const double dx = p.x - wall.x;
        const double dy = p.y - wall.y;
        const double gap = std::sqrt(dx * dx + dy * dy) - wall.r - radius;
        if (!(gap >= 1.0)) return false;
    }
    return true;
}

}  // namespace

double SceneRandom::Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state_ >> 11) * 0x1.0p-53;
}

double GasSpacing(int n, double radius) {
    if (radius == kDefaultGasRadius) return n <= kDenseAbove ? 22.0 : 21.0;
    return 2.2 * radius;
}

Vec2 GasPosition(int k, int n, double radius) {
    const double s = GasSpacing(n, radius);
    const int columns = static_cast<int>(std::min(kGridWidth / s, static_cast<double>(kMaxGasBalls))) + 1;
    return Vec2(kGridOrigin + (k % columns) * s, kGridOrigin + (k / columns) * s);
}

int GasCapacity(double radius) {
    int n = 0;
    while (n < kMaxGasBalls && ClearOfWalls(GasPosition(n, kMaxGasBalls, radius), radius)) ++n;
    return n;
}

void BuildGas(Arena& arena, int n, std::uint64_t seed, double radius) {
    BuildWalls(arena, std::max<std::size_t>(kMaxCircles, static_cast<std::size_t>(n) + 4));
    SceneRandom random(seed);
    for (int k = 0; k < n; ++k) {
        const double vx = -200.0 + 400.0 * random.Next();
        const double vy = -200.0 + 400.0 * random.Next();
        const Vec2 p = GasPosition(k, n, radius);
        PlaceBall(arena, p.x, p.y, radius, Vec2(vx, vy), Vec2(0.0, -100.0));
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
    if (!AddBall(arena, radius)) return 0;
    --left_;
    ++made_;
    return 1;
}

void BuildScene(Arena& arena, const Options& options) {
    // First, so that an engine that keeps no pair entries never has them made.
    arena.table.engine = options.engine;
    switch (options.scene) {
        case Scene::Demo:
        case Scene::Clicks:
            BuildArena(arena);
            break;
        case Scene::Gas:
            BuildGas(arena, options.balls, options.seed, options.radius);
            break;
    }
    arena.table.engine = options.engine;
}
