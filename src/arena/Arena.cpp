#include "arena/Arena.h"

void BuildWalls(Arena& arena, std::size_t capacity) {
    arena.circles.assign(capacity, Circle(0, 0, 0));

    for (int k = 0; k < 4; ++k) arena.circles[k] = Circle(kWalls[k].x, kWalls[k].y, kWalls[k].r);

    arena.table.Reset(100);
    for (int k = 0; k < 4; ++k) {
        arena.circles[k].fixed = true;
        arena.table.AddCircle(&arena.circles[k]);
    }
    arena.circleCount = 4;
    arena.mouseX = 0;
    arena.mouseY = 0;
}

void BuildArena(Arena& arena) {
    BuildWalls(arena);
    PlaceBall(arena, 507, 384, 60, Vec2(0, 0), Vec2(0, 100));  // the first ball, falling
}

bool PlaceBall(Arena& arena, double x, double y, double r, Vec2 vel, Vec2 acc) {
    if (arena.circleCount >= arena.circles.size()) return false;
    Circle& ball = arena.circles[arena.circleCount];
    ball = Circle(x, y, r);
    // Not yet registered: nobody is notified; AddCircle marks its pairs.
    ball.SetVelocity(vel.x, vel.y);
    ball.SetAcceleration(acc.x, acc.y);
    arena.table.AddCircle(&ball);
    arena.circleCount += 1;
    return true;
}

bool AddBall(Arena& arena, double r) {
    // Integer differences: the speed in pixels per second equals the distance to the pointer.
    const Vec2 towardsPointer(arena.mouseX - 512, arena.mouseY - 384);
    return PlaceBall(arena, 512, 384, r, towardsPointer, Vec2(0, -100));
}

int EscapeCount(const Arena& arena) {
    int count = 0;
    for (std::uint32_t k = 4; k < arena.circleCount; ++k) {
        const Vec2& pos = arena.circles[k].motion.pos;
        // Strict, on the centre only; NaN is never counted.
        if (pos.x < 0 || pos.x > kScreenWidth || pos.y < 0 || pos.y > kScreenHeight) ++count;
    }
    return count;
}
