#pragma once

#include <cmath>
#include <limits>

// When a coordinate moving as x + v*t + a*t^2/2 next leaves [low, high]:
// through `high` while increasing or through `low` while decreasing. Each
// boundary has one such root (the speed there is +sqrt or -sqrt of the
// discriminant), so a coordinate that has just crossed into the interval is
// not sent back through the boundary it stands on. `side` is +1 or -1 for the
// boundary, 0 when it never leaves. A coordinate already beyond a boundary
// and moving out leaves at 0.
struct Crossing {
    double time = std::numeric_limits<double>::infinity();
    int side = 0;
};

namespace cell_crossing {

// The root of a/2 t^2 + v t + (x - b) = 0 at which the speed v + a t has the
// sign `sign`; infinity when there is none ahead.
inline double Root(double x, double v, double a, double b, int sign) {
    const double delta = b - x;
    if (a == 0) {
        if (!(v * sign > 0)) return std::numeric_limits<double>::infinity();
        const double t = delta / v;
        return t > 0 ? t : 0.0;
    }
    const double disc = v * v + 2.0 * a * delta;
    if (!(disc >= 0)) return std::numeric_limits<double>::infinity();
    // A coordinate that only touches the boundary does not cross it.
    if (disc == 0) return std::numeric_limits<double>::infinity();
    const double s = std::sqrt(disc) * sign;
    // (s - v)/a and 2 delta/(v + s) are the same root; take the one without
    // cancellation.
    const double t = (v * s > 0) ? 2.0 * delta / (v + s) : (s - v) / a;
    if (t >= 0) return t;
    // That crossing is past: it counts only for a coordinate still beyond
    // the boundary and moving out (rounding put it there).
    return delta * sign < 0 && v * sign > 0 ? 0.0 : std::numeric_limits<double>::infinity();
}

}  // namespace cell_crossing

// A coordinate moving one way reaches that way's boundary, if at all, before
// it can turn back to the other: that boundary alone is solved when it is
// reached, a square root and a division saved.
inline Crossing LeaveInterval(double x, double v, double a, double low, double high) {
    Crossing c;
    if (v > 0) {
        const double up = cell_crossing::Root(x, v, a, high, +1);
        if (up < c.time) return Crossing{up, +1};
    } else if (v < 0) {
        const double down = cell_crossing::Root(x, v, a, low, -1);
        if (down < c.time) return Crossing{down, -1};
    }
    const double up = cell_crossing::Root(x, v, a, high, +1);
    const double down = cell_crossing::Root(x, v, a, low, -1);
    if (up < c.time) c = Crossing{up, +1};
    if (down < c.time) c = Crossing{down, -1};
    return c;
}
