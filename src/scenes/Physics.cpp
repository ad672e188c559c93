#include "scenes/Physics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "check/Assert.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

bool CountsAsGas(const Circle& circle) {
    const Vec2& p = circle.motion.pos;
    // The escape counter's rule turned round: a NaN centre is not on the screen either.
    return !circle.fixed && p.x >= 0 && p.x <= kScreenWidth && p.y >= 0 && p.y <= kScreenHeight;
}

std::vector<double> GasSpeeds(const Arena& arena) {
    std::vector<double> speeds;
    speeds.reserve(arena.circleCount);
    for (std::uint32_t k = 0; k < arena.circleCount; ++k) {
        const Circle& circle = arena.circles[k];
        if (CountsAsGas(circle)) speeds.push_back(Length(circle.motion.vel));
    }
    return speeds;
}

double MeanSquare(const std::vector<double>& speeds) {
    if (speeds.empty()) return 0.0;
    double sum = 0.0;
    for (double v : speeds) sum += v * v;
    return sum / static_cast<double>(speeds.size());
}

double RayleighCdf(double speed, double meanSquare) {
    if (!(speed >= 0)) return speed < 0 ? 0.0 : kNaN;
    if (meanSquare == 0) return 1.0;
    // -expm1 keeps the digits of small speeds, where 1 - exp would lose them.
    return -std::expm1(-speed * speed / meanSquare);
}

double RayleighPdf(double speed, double meanSquare) {
    if (!(speed >= 0)) return speed < 0 ? 0.0 : kNaN;
    if (meanSquare == 0) return kNaN;
    return 2.0 * speed / meanSquare * std::exp(-speed * speed / meanSquare);
}

double KsDistance(std::vector<double> speeds) {
    if (speeds.empty()) return kNaN;
    for (double v : speeds) {
        if (!std::isfinite(v)) return kNaN;
    }
    const double meanSquare = MeanSquare(speeds);
    if (meanSquare == 0) return 0.0;
    std::sort(speeds.begin(), speeds.end());
    // The law is continuous, so the largest gap lies at a sample, just before
    // or at the step the empirical fraction takes there. Equal speeds make one
    // step of several; the checks on either side of it still see its ends.
    const double n = static_cast<double>(speeds.size());
    double largest = 0.0;
    for (std::size_t i = 0; i < speeds.size(); ++i) {
        const double law = RayleighCdf(speeds[i], meanSquare);
        const double below = static_cast<double>(i) / n;
        const double atOrBelow = static_cast<double>(i + 1) / n;
        largest = std::max({largest, law - below, atOrBelow - law});
    }
    return largest;
}

SpeedHistogram Histogram(const std::vector<double>& speeds, int bins, double top) {
    assert(bins > 0 && top > 0 && std::isfinite(top));
    SpeedHistogram histogram;
    histogram.binWidth = top / bins;
    histogram.counts.assign(static_cast<std::size_t>(bins), 0);
    for (double v : speeds) {
        if (!(v < top)) {
            ++histogram.above;
            continue;
        }
        // A negative speed cannot come from a length; clamp it into the first bin
        // all the same, and a speed just under top that rounds up into the last.
        const double k = std::floor(v / histogram.binWidth);
        const int bin = k < 0 ? 0 : k >= bins ? bins - 1 : static_cast<int>(k);
        ++histogram.counts[static_cast<std::size_t>(bin)];
    }
    return histogram;
}

GasFigures FiguresOfSpeeds(const std::vector<double>& speeds) {
    GasFigures figures;
    figures.balls = static_cast<int>(speeds.size());
    double sum = 0.0;
    for (double v : speeds) sum += v;
    figures.meanSpeed = speeds.empty() ? kNaN : sum / static_cast<double>(speeds.size());
    figures.meanSquare = MeanSquare(speeds);
    figures.ksDistance = KsDistance(speeds);
    return figures;
}

GasFigures ReadGasFigures(const Arena& arena) { return FiguresOfSpeeds(GasSpeeds(arena)); }

void NoteDrift(DriftWindow& window, double time, double drift) {
    window.samples.push_back({time, drift});
    while (window.samples.front().time < time - window.span) window.samples.pop_front();
}

std::vector<DriftColumn> DriftColumns(const DriftWindow& window, double now, int columns) {
    assert(columns > 0);
    std::vector<DriftColumn> result(static_cast<std::size_t>(columns));
    const double start = now - window.span;
    const double width = window.span / columns;
    for (const DriftSample& s : window.samples) {
        if (!(s.time >= start && s.time <= now)) continue;
        const int c = std::min(columns - 1, static_cast<int>((s.time - start) / width));
        DriftColumn& column = result[static_cast<std::size_t>(c)];
        if (!column.any) {
            column = {true, s.drift, s.drift};
        } else {
            column.low = std::min(column.low, s.drift);
            column.high = std::max(column.high, s.drift);
        }
    }
    return result;
}
