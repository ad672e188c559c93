// A user of the installed engine: the arena's four walls and three balls,
// three seconds of steps. Step prints a line for every contact; at the end,
// where the balls are.
#include <cstdio>

#include <arena/Arena.h>

int main() {
    Arena arena;
    BuildWalls(arena);
    PlaceBall(arena, 300, 384, 40, Vec2(250, 0), Vec2(0, 100));
    PlaceBall(arena, 700, 384, 40, Vec2(-250, 0), Vec2(0, 100));
    PlaceBall(arena, 512, 250, 20, Vec2(0, 0), Vec2(0, 300));
    for (int step = 0; step < 180; ++step) arena.table.Step(kFrameTime);
    for (std::uint32_t k = 4; k < arena.circleCount; ++k) {
        const Vec2& pos = arena.circles[k].motion.pos;
        std::printf("ball %u at (%.6f, %.6f)\n", k, pos.x, pos.y);
    }
}
