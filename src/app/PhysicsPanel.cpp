/*
 * Draws the physics panel by stacking text lines and two plots downwards from its top edge, which
 * is worked out from the panel's height so that the bottom stays fixed. The gas's speeds are
 * gathered once per call, and the title, bars and law curve all derive from that one list, so they
 * describe the same instant. Each plot scales itself to its own data and draws inside the
 * rectangle it is given. Nothing is kept between calls, but figuresFont has to be loaded and the
 * target bitmap set beforehand.
 */
#include "app/PhysicsPanel.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_primitives.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/Draw.h"

namespace {

constexpr float kLeft = 10.0f;
constexpr float kWidth = 340.0f;
constexpr float kBottom = static_cast<float>(kScreenHeight) - 10.0f;
constexpr float kMargin = 8.0f;
constexpr float kPlotWidth = kWidth - 2 * kMargin;
constexpr float kHistogramHeight = 110.0f;
constexpr float kDriftHeight = 80.0f;
// The plot is 340 - 2 * 8 = 324 pixels wide, and 82 points leave 81 gaps of 4 pixels; a change of
// width or margin changes that spacing.
constexpr int kCurvePoints = 82;  // the law's curve, every 4 pixels

ALLEGRO_COLOR White() { return al_map_rgb(255, 255, 255); }
ALLEGRO_COLOR Grey() { return al_map_rgb(110, 110, 110); }
// Pink: orange belongs to inspect mode, which can be on at the same time.
ALLEGRO_COLOR LawColour() { return al_map_rgb(255, 105, 180); }

ALLEGRO_VERTEX Vertex(float x, float y, ALLEGRO_COLOR colour) {
    ALLEGRO_VERTEX v{};
    v.x = x;
    v.y = y;
    v.color = colour;
    return v;
}

void Text(float x, float y, int align, ALLEGRO_COLOR colour, const char* text) {
    al_draw_text(figuresFont, colour, x, y, align, text);
}

// A plot's rectangle on the screen.
struct Box {
    // Screen coordinates: y grows downwards, so Bottom() is the larger y and plotted values are
    // subtracted from it.
    float left, top, width, height;
    float Bottom() const { return top + height; }
    float Right() const { return left + width; }
};

// The histogram's bars in one call, the law's expected counts as a curve over them.
void DrawSpeeds(const Box& box, const std::vector<double>& speeds, const GasFigures& gas) {
    const double rms = std::sqrt(gas.meanSquare);
    // With no speed at all the range falls back to 1, so that the histogram never gets a range of
    // zero width.
    const double top = rms > 0 ? kPanelTopInRms * rms : 1.0;
    const SpeedHistogram histogram = Histogram(speeds, kPanelBins, top);
    const double n = static_cast<double>(speeds.size());
    // The law's density peaks at rms / sqrt(2).
    const double peak = rms > 0 ? n * histogram.binWidth * RayleighPdf(rms / std::sqrt(2.0), gas.meanSquare) : 0.0;
    const int most = *std::max_element(histogram.counts.begin(), histogram.counts.end());
    // The taller of the fullest bin and the law's peak fills 1/1.05 of the box, about 105 of 110
    // pixels. The 1.0 keeps the divisor above zero when every bin is empty.
    const double scale = box.height / std::max({1.0, static_cast<double>(most), peak}) / 1.05;

    std::vector<ALLEGRO_VERTEX> bars;
    // 324 / 20 gives 16.2 pixels per bin; one pixel is taken off each side, which leaves bars 14.2
    // wide with a gap of 2.
    const float barWidth = box.width / kPanelBins;
    const ALLEGRO_COLOR barColour = al_map_rgb(60, 110, 200);
    for (int k = 0; k < kPanelBins; ++k) {
        const float x0 = box.left + k * barWidth + 1.0f;
        const float x1 = box.left + (k + 1) * barWidth - 1.0f;
        const float y0 = box.Bottom() - static_cast<float>(histogram.counts[static_cast<std::size_t>(k)] * scale);
        const float y1 = box.Bottom();
        // Two triangles per bar, sharing the diagonal from top left to bottom right. An empty bin
        // has y0 equal to y1, so its triangles have no area and paint nothing.
        for (const auto& corner : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}}) {
            bars.push_back(Vertex(corner.first, corner.second, barColour));
        }
    }
    al_draw_prim(bars.data(), nullptr, nullptr, 0, static_cast<int>(bars.size()), ALLEGRO_PRIM_TRIANGLE_LIST);
    al_draw_line(box.left, box.Bottom() + 0.5f, box.Right(), box.Bottom() + 0.5f, Grey(), 1.0f);

    // Without motion the law has no width to draw, so both the curve and its caption are left out.
    if (rms > 0) {
        std::vector<float> curve;
        for (int p = 0; p < kCurvePoints; ++p) {
            // Dividing by kCurvePoints - 1 puts the first point on the left edge and the last
            // exactly on the right one.
            const double fraction = static_cast<double>(p) / (kCurvePoints - 1);
            const double expected = n * histogram.binWidth * RayleighPdf(fraction * top, gas.meanSquare);
            curve.push_back(box.left + static_cast<float>(fraction) * box.width);
            curve.push_back(box.Bottom() - static_cast<float>(expected * scale));
        }
        // The points are x, y pairs in one flat array, hence a stride of two floats.
        al_draw_polyline(curve.data(), 2 * sizeof(float), kCurvePoints, ALLEGRO_LINE_JOIN_NONE, ALLEGRO_LINE_CAP_NONE,
                         LawColour(), 2.0f, 0.0f);
        Text(box.Right(), box.top, ALLEGRO_ALIGN_RIGHT, LawColour(), "Rayleigh law");
    }

    char text[64];
    Text(box.left, box.Bottom() + 2.0f, ALLEGRO_ALIGN_LEFT, Grey(), "0");
    if (histogram.above > 0) {
        std::snprintf(text, sizeof text, "%d beyond %.0f px/s", histogram.above, top);
    } else {
        std::snprintf(text, sizeof text, "%.0f px/s", top);
    }
    Text(box.Right(), box.Bottom() + 2.0f, ALLEGRO_ALIGN_RIGHT, Grey(), text);
}

// One vertical stroke per pixel column, from its least to its greatest drift.
void DrawDrift(const Box& box, const DriftWindow& drift, double now) {
    const int columns = static_cast<int>(box.width);
    const std::vector<DriftColumn> slices = DriftColumns(drift, now, columns);
    double largest = 0.0;
    for (const DriftColumn& c : slices) {
        // Columns without a sample are left out here as well as below, so their low and high never
        // affect the scale.
        if (c.any) largest = std::max({largest, std::fabs(c.low), std::fabs(c.high)});
    }
    const float middle = box.top + box.height / 2;
    al_draw_line(box.left, middle + 0.5f, box.Right(), middle + 0.5f, Grey(), 1.0f);
    // The largest drift lands 39 pixels from the middle of the 80 pixel box; the pixel held back
    // leaves room for the stroke's half pixel extension. If all drifts are 0, the scale is 0 and
    // the strokes lie on the middle line.
    const double scale = largest > 0 ? (box.height / 2 - 1) / largest : 0.0;

    std::vector<ALLEGRO_VERTEX> strokes;
    const ALLEGRO_COLOR colour = al_map_rgb(0, 255, 255);
    for (int c = 0; c < columns; ++c) {
        const DriftColumn& slice = slices[static_cast<std::size_t>(c)];
        if (!slice.any) continue;
        const float x = box.left + c + 0.5f;
        // Up on the screen is a gain of energy.
        const float high = middle - static_cast<float>(slice.high * scale);
        const float low = middle - static_cast<float>(slice.low * scale);
        // Half a pixel is added at both ends, so a column whose least and greatest drift are equal
        // still gets a stroke one pixel long.
        strokes.push_back(Vertex(x, high - 0.5f, colour));
        strokes.push_back(Vertex(x, low + 0.5f, colour));
    }
    if (!strokes.empty()) {
        al_draw_prim(strokes.data(), nullptr, nullptr, 0, static_cast<int>(strokes.size()), ALLEGRO_PRIM_LINE_LIST);
    }
    char text[32];
    std::snprintf(text, sizeof text, "\u00b1%.1e", largest);
    Text(box.left, box.top, ALLEGRO_ALIGN_LEFT, Grey(), text);
}

}  // namespace

void DrawPhysicsPanel(const Arena& arena, const DriftWindow& drift, double now) {
    const float line = static_cast<float>(al_get_font_line_height(figuresFont));
    // Must add up to the steps y takes below: the three line heights are the speeds' title, the
    // labels under the histogram and the drift's title.
    const float height = kMargin + line + kHistogramHeight + line + line + kDriftHeight + kMargin;
    const float top = kBottom - height;
    // Dark but not quite opaque: the balls behind it stay faintly visible.
    al_draw_filled_rectangle(kLeft, top, kLeft + kWidth, kBottom, al_map_rgba(0, 0, 0, 235));
    // The half pixel inset centres the one pixel border on the panel's outermost pixels.
    al_draw_rectangle(kLeft + 0.5f, top + 0.5f, kLeft + kWidth - 0.5f, kBottom - 0.5f, Grey(), 1.0f);

    const std::vector<double> speeds = GasSpeeds(arena);
    const GasFigures gas = FiguresOfSpeeds(speeds);
    char text[96];
    float y = top + kMargin;
    if (gas.balls > 0) {
        std::snprintf(text, sizeof text, "speeds of %d balls   KS %.3f", gas.balls, gas.ksDistance);
    } else {
        std::snprintf(text, sizeof text, "no ball on the screen");
    }
    Text(kLeft + kMargin, y, ALLEGRO_ALIGN_LEFT, White(), text);
    y += line;
    DrawSpeeds(Box{kLeft + kMargin, y, kPlotWidth, kHistogramHeight}, speeds, gas);
    y += kHistogramHeight + line;

    // back() needs at least one sample, so an empty window reads as a drift of 0.
    const double current = drift.samples.empty() ? 0.0 : drift.samples.back().drift;
    std::snprintf(text, sizeof text, "energy drift, last %.0f s   %.2e", drift.span, current);
    Text(kLeft + kMargin, y, ALLEGRO_ALIGN_LEFT, White(), text);
    y += line;
    DrawDrift(Box{kLeft + kMargin, y, kPlotWidth, kDriftHeight}, drift, now);
}
