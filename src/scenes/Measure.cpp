#include "scenes/Measure.h"

#include <cmath>
#include <limits>

double CircleEnergy(const Circle& circle) {
    const MotionState& m = circle.motion;
    return circle.mass * (0.5 * Dot(m.vel, m.vel) - Dot(m.acc, m.pos));
}

double TotalEnergy(const Arena& arena) {
    double sum = 0.0;
    for (std::uint32_t k = 0; k < arena.circleCount; ++k) {
        if (!arena.circles[k].fixed) sum += CircleEnergy(arena.circles[k]);
    }
    return sum;
}

double EnergyDrift(double energy, double reference) { return (energy - reference) / reference; }

double DeepestOverlap(const Arena& arena) {
    double deepest = -std::numeric_limits<double>::infinity();
    const std::uint32_t n = arena.circleCount;
    for (std::uint32_t a = 0; a < n; ++a) {
        const Circle& ca = arena.circles[a];
        for (std::uint32_t b = a + 1; b < n; ++b) {
            const Circle& cb = arena.circles[b];
            if (ca.fixed && cb.fixed) continue;
            const double dx = cb.motion.pos.x - ca.motion.pos.x;
            const double dy = cb.motion.pos.y - ca.motion.pos.y;
            const double overlap = ca.radius + cb.radius - std::sqrt(dx * dx + dy * dy);
            // A NaN position must not hide behind a failed comparison.
            if (overlap > deepest || std::isnan(overlap)) deepest = overlap;
            if (std::isnan(deepest)) return deepest;
        }
    }
    return deepest;
}
