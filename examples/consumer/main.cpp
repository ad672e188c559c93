// A user of the installed engine with a world of its own: an 800 x 600 box
// walled by four huge fixed circles, three balls in it, three seconds of
// steps of 1/60 s. Step prints a line for every contact; at the end, where
// the balls are.
#include <cstddef>
#include <cstdio>
#include <deque>

#include <geometry/Circle.h>
#include <table/CollTable.h>

namespace {

constexpr double kWidth = 800;
constexpr double kHeight = 600;
// Each wall circle just touches one side of the box at its middle, and is so
// large that the side is all but straight.
constexpr double kWallRadius = 100000;

struct Ball {
    double x, y, r;
    Vec2 vel, acc;
};

// Two balls head on, falling slowly, and a small one dropped between them.
constexpr Ball kBalls[] = {
    {200, 300, 40, Vec2(250, 0), Vec2(0, 100)},
    {600, 300, 40, Vec2(-250, 0), Vec2(0, 100)},
    {400, 150, 20, Vec2(0, 0), Vec2(0, 300)},
};

}  // namespace

int main() {
    // The table refers to its circles by address: a deque never moves them.
    std::deque<Circle> circles;
    CollTable table;

    // Slots 0 to 3: left, right, top, bottom.
    circles.emplace_back(-kWallRadius, kHeight / 2, kWallRadius);
    circles.emplace_back(kWidth + kWallRadius, kHeight / 2, kWallRadius);
    circles.emplace_back(kWidth / 2, -kWallRadius, kWallRadius);
    circles.emplace_back(kWidth / 2, kHeight + kWallRadius, kWallRadius);
    for (Circle& wall : circles) {
        wall.fixed = true;  // the response never moves it
        table.AddCircle(&wall);
    }

    // Slots 4 on. Once a circle is in the table, its setters tell the table,
    // which times the circle's pairs again.
    for (const Ball& b : kBalls) {
        Circle& ball = circles.emplace_back(b.x, b.y, b.r);
        table.AddCircle(&ball);
        ball.SetVelocity(b.vel.x, b.vel.y);
        ball.SetAcceleration(b.acc.x, b.acc.y);
    }

    for (int step = 0; step < 180; ++step) table.Step(1.0 / 60);

    for (std::size_t k = 4; k < circles.size(); ++k) {
        const Vec2& pos = circles[k].motion.pos;
        std::printf("ball %zu at (%.6f, %.6f)\n", k, pos.x, pos.y);
    }
}
