#include "scenes/Measure.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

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

namespace {

double Overlap(const Circle& a, const Circle& b) {
    const double dx = b.motion.pos.x - a.motion.pos.x;
    const double dy = b.motion.pos.y - a.motion.pos.y;
    return a.radius + b.radius - std::sqrt(dx * dx + dy * dy);
}

// Every pair: the only sound way once a value is not finite.
double DeepestOverlapOfAllPairs(const Arena& arena) {
    double deepest = -std::numeric_limits<double>::infinity();
    const std::uint32_t n = arena.circleCount;
    for (std::uint32_t a = 0; a < n; ++a) {
        const Circle& ca = arena.circles[a];
        for (std::uint32_t b = a + 1; b < n; ++b) {
            const Circle& cb = arena.circles[b];
            if (ca.fixed && cb.fixed) continue;
            const double overlap = Overlap(ca, cb);
            // A NaN position must not hide behind a failed comparison.
            if (overlap > deepest || std::isnan(overlap)) deepest = overlap;
            if (std::isnan(deepest)) return deepest;
        }
    }
    return deepest;
}

}  // namespace

double DeepestOverlap(const Arena& arena) {
    const std::uint32_t n = arena.circleCount;
    for (std::uint32_t k = 0; k < n; ++k) {
        const Circle& c = arena.circles[k];
        if (!std::isfinite(c.motion.pos.x) || !std::isfinite(c.motion.pos.y) || !std::isfinite(c.radius))
            return DeepestOverlapOfAllPairs(arena);
    }
    // A sweep over the circles by left edge: run every step of runs of
    // thousands of balls, where all pairs would cost more than the Step.
    // A pair's overlap is at most right(a) - left(b) (its distance is at
    // least its x distance), so once the next left edge is that far on, no
    // later circle can beat the deepest found. The same pairs give the same
    // value as taking them all.
    std::vector<std::uint32_t> order(n);
    for (std::uint32_t k = 0; k < n; ++k) order[k] = k;
    const auto left = [&arena](std::uint32_t k) { return arena.circles[k].motion.pos.x - arena.circles[k].radius; };
    std::sort(order.begin(), order.end(), [&left](std::uint32_t a, std::uint32_t b) { return left(a) < left(b); });
    double deepest = -std::numeric_limits<double>::infinity();
    for (std::uint32_t p = 0; p < n; ++p) {
        const Circle& ca = arena.circles[order[p]];
        const double right = ca.motion.pos.x + ca.radius;
        for (std::uint32_t q = p + 1; q < n; ++q) {
            if (right - left(order[q]) <= deepest ) break;
            const Circle& cb = arena.circles[order[q]];
            if (ca.fixed && cb.fixed) continue;
            const double overlap = Overlap(ca, cb);
            if (std::isnan(overlap)) return overlap;  // infinities met on the way
            deepest = std::max(deepest, overlap);
        }
    }
    return deepest;
}
