#include "geometry/OverlapScan.h"

#include <algorithm>
#include <cmath>

namespace {

// Cell numbers stay within 32 bits, so that a cell packs into one sort key;
// circles beyond (far outside the screen) are tested against everything.
constexpr double kMaxCell = 2147483647.0;  // 2^31 - 1

// Cell (cx, cy) as one number ordered by cx, then cy.
std::uint64_t CellKey(std::int64_t cx, std::int64_t cy) {
    return (static_cast<std::uint64_t>(cx + 2147483648LL) << 32) | static_cast<std::uint64_t>(cy + 2147483648LL);
}

struct GridEntry {
    std::uint64_t key;
    std::uint32_t index;
};

bool EntryLess(const GridEntry& a, const GridEntry& b) { return a.key < b.key || (a.key == b.key && a.index < b.index); }

bool Usable(const Circle& c) {
    return std::isfinite(c.motion.pos.x) && std::isfinite(c.motion.pos.y) && std::isfinite(c.radius) &&
           c.radius >= 0.0;
}

// The radius that all but about sqrt(n) of the usable circles stay within:
// those few larger ones are tested against everything, at a cost of about
// n^1.5 tests, and the cell stays as small as the common balls allow.
double GridRadius(const Circle* circles, std::uint32_t count) {
    std::vector<double> radii;
    radii.reserve(count);
    for (std::uint32_t k = 0; k < count; ++k) {
        if (Usable(circles[k])) radii.push_back(circles[k].radius);
    }
    if (radii.empty()) return 0.0;
    const std::size_t large = static_cast<std::size_t>(std::sqrt(static_cast<double>(radii.size())));
    const std::size_t rank = radii.size() - 1 - std::min(large, radii.size() - 1);
    std::nth_element(radii.begin(), radii.begin() + static_cast<std::ptrdiff_t>(rank), radii.end());
    return radii[rank];
}

void AddIfOverlapping(const Circle* circles, std::uint32_t i, std::uint32_t j, std::vector<OverlapPair>& pairs) {
    if (Overlaps(circles[i], circles[j])) pairs.push_back(i < j ? OverlapPair{i, j} : OverlapPair{j, i});
}

// Candidates among the gridded circles: a circle's own cell and the
// neighbouring cells after it in (cx, cy) order, so each pair comes up once.
// Within the sorted entries these are two ranges per circle, and the ranges'
// ends only move forward, so three cursors find them.
void ScanGrid(const Circle* circles, const std::vector<GridEntry>& grid, std::vector<OverlapPair>& pairs) {
    const std::size_t n = grid.size();
    std::size_t sameEnd = 0;     // first entry after cell (cx, cy + 1)
    std::size_t nextBegin = 0;   // first entry at or after cell (cx + 1, cy - 1)
    std::size_t nextEnd = 0;     // first entry after cell (cx + 1, cy + 1)
    for (std::size_t p = 0; p < n; ++p) {
        const GridEntry& e = grid[p];
        const std::int64_t cx = static_cast<std::int64_t>(e.key >> 32) - 2147483648LL;
        const std::int64_t cy = static_cast<std::int64_t>(e.key & 0xffffffffu) - 2147483648LL;
        const std::uint64_t sameLast = CellKey(cx, cy + 1);
        const std::uint64_t nextFirst = CellKey(cx + 1, cy - 1);
        const std::uint64_t nextLast = CellKey(cx + 1, cy + 1);
        while (sameEnd < n && grid[sameEnd].key <= sameLast) ++sameEnd;
        while (nextBegin < n && grid[nextBegin].key < nextFirst) ++nextBegin;
        if (nextEnd < nextBegin) nextEnd = nextBegin;
        while (nextEnd < n && grid[nextEnd].key <= nextLast) ++nextEnd;
        for (std::size_t q = p + 1; q < sameEnd; ++q) AddIfOverlapping(circles, e.index, grid[q].index, pairs);
        for (std::size_t q = nextBegin; q < nextEnd; ++q) AddIfOverlapping(circles, e.index, grid[q].index, pairs);
    }
}

}  // namespace

void FindOverlaps(const Circle* circles, std::uint32_t count, std::vector<OverlapPair>& pairs) {
    pairs.clear();
    // Gridded circles have 0 <= radius <= gridRadius, so an overlapping pair
    // has centres less than 2 * gridRadius apart, half a cell (up to
    // rounding), and lies in the same or neighbouring cells.
    const double gridRadius = GridRadius(circles, count);
    const double cell = 4.0 * gridRadius;

    std::vector<GridEntry> grid;
    std::vector<std::uint32_t> loose;
    grid.reserve(count);
    for (std::uint32_t k = 0; k < count; ++k) {
        const Circle& c = circles[k];
        if (Usable(c) && c.radius <= gridRadius) {
            // Circles of radius 0 cannot overlap each other: only loose ones can reach them.
            if (gridRadius == 0.0) continue;
            const double fx = std::floor(c.motion.pos.x / cell);
            const double fy = std::floor(c.motion.pos.y / cell);
            // One cell of margin, so that the neighbours' numbers fit too.
            if (std::fabs(fx) < kMaxCell - 1 && std::fabs(fy) < kMaxCell - 1) {
                grid.push_back({CellKey(static_cast<std::int64_t>(fx), static_cast<std::int64_t>(fy)), k});
                continue;
            }
        }
        loose.push_back(k);
    }
    std::sort(grid.begin(), grid.end(), EntryLess);
    ScanGrid(circles, grid, pairs);

    // Loose circles against everything: every other loose one once, and
    // every circle that is not loose (gridded or of radius 0).
    std::vector<bool> isLoose(count, false);
    for (std::uint32_t k : loose) isLoose[k] = true;
    for (std::size_t a = 0; a < loose.size(); ++a) {
        for (std::size_t b = a + 1; b < loose.size(); ++b) AddIfOverlapping(circles, loose[a], loose[b], pairs);
        for (std::uint32_t k = 0; k < count; ++k) {
            if (!isLoose[k]) AddIfOverlapping(circles, loose[a], k, pairs);
        }
    }
}
