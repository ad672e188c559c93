/*
 * Tracks which cell holds each slot and moves slots in constant time, through arrays indexed by
 * slot and linked spill lists. Shape comes first and empties everything; Insert leaves the old
 * cell through Remove before entering the new one. Both keep one rule: a cell spills only while
 * its four places are full, so the filled places are the first `count`. Neither checks the slot
 * number, so Shape or Grow must have covered it.
 */
#include "eventstep/CellGrid.h"

#include <cmath>

void CellGrid::Shape(double x0_, double y0_, double size_, int nx_, int ny_, std::size_t slots) {
    x0 = x0_;
    y0 = y0_;
    size = size_;
    nx = nx_;
    ny = ny_;
    cells.assign(static_cast<std::size_t>(nx) * ny, Cell());
    cellOf.assign(slots, -1);
    placeOf.assign(slots, -1);
    next.assign(slots, -1);
    prev.assign(slots, -1);
    spilled = 0;
}

void CellGrid::Grow(std::size_t slots) {
    if (slots <= cellOf.size()) return;
    cellOf.resize(slots, -1);
    placeOf.resize(slots, -1);
    next.resize(slots, -1);
    prev.resize(slots, -1);
}

int CellGrid::CellAt(double x, double y) const {
    // Floor before the cast, which would otherwise truncate -0.5 to column 0 and take in points
    // left of the grid.
    const double fx = std::floor((x - x0) / size);
    const double fy = std::floor((y - y0) / size);
    // Written so that NaN fails.
    if (!(fx >= 0 && fx < nx && fy >= 0 && fy < ny)) return -1;
    return static_cast<int>(fy) * nx + static_cast<int>(fx);
}

void CellGrid::Insert(std::int32_t slot, int cell) {
    Remove(slot);
    if (cell < 0) return;
    Cell& c = cells[cell];
    cellOf[slot] = cell;
    if (c.count < kPlaces) {
        c.place[c.count] = slot;
        placeOf[slot] = c.count++;
        return;
    }
    placeOf[slot] = -1;
    prev[slot] = -1;
    next[slot] = c.spill;
    if (c.spill >= 0) prev[c.spill] = slot;
    c.spill = slot;
    ++spilled;
}

void CellGrid::Remove(std::int32_t slot) {
    const int cell = cellOf[slot];
    if (cell < 0) return;
    Cell& c = cells[cell];
    cellOf[slot] = -1;
    const std::int32_t at = placeOf[slot];
    if (at < 0) {
        if (prev[slot] >= 0) {
            next[prev[slot]] = next[slot];
        } else {
            c.spill = next[slot];
        }
        if (next[slot] >= 0) prev[next[slot]] = prev[slot];
        next[slot] = prev[slot] = -1;
        --spilled;
        return;
    }
    // Places 7, 3, 9, 5 with 8 spilled become 7, 5, 9, 8 once 3 is removed, with nothing spilled.
    placeOf[slot] = -1;
    // The last place fills the gap, and the spill's first fills the last.
    const std::int32_t last = c.place[--c.count];
    if (last != slot) {
        c.place[at] = last;
        placeOf[last] = at;
    }
    const std::int32_t first = c.spill;
    if (first < 0) return;
    c.spill = next[first];
    if (c.spill >= 0) prev[c.spill] = -1;
    next[first] = prev[first] = -1;
    --spilled;
    c.place[c.count] = first;
    placeOf[first] = c.count++;
}
