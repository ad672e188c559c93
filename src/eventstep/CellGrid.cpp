#include "eventstep/CellGrid.h"

#include <cmath>

void CellGrid::Shape(double x0_, double y0_, double size_, int nx_, int ny_, std::size_t slots) {
    x0 = x0_;
    y0 = y0_;
    size = size_;
    nx = nx_;
    ny = ny_;
    head.assign(static_cast<std::size_t>(nx) * ny, -1);
    next.assign(slots, -1);
    prev.assign(slots, -1);
    cellOf.assign(slots, -1);
}

void CellGrid::Grow(std::size_t slots) {
    if (slots <= cellOf.size()) return;
    next.resize(slots, -1);
    prev.resize(slots, -1);
    cellOf.resize(slots, -1);
}

int CellGrid::CellAt(double x, double y) const {
    const double fx = std::floor((x - x0) / size);
    const double fy = std::floor((y - y0) / size);
    // Written so that NaN fails.
    if (!(fx >= 0 && fx < nx && fy >= 0 && fy < ny)) return -1;
    return static_cast<int>(fy) * nx + static_cast<int>(fx);
}

void CellGrid::Insert(std::int32_t slot, int cell) {
    Remove(slot);
    if (cell < 0) return;
    cellOf[slot] = cell;
    prev[slot] = -1;
    next[slot] = head[cell];
    if (head[cell] >= 0) prev[head[cell]] = slot;
    head[cell] = slot;
}

void CellGrid::Remove(std::int32_t slot) {
    const int cell = cellOf[slot];
    if (cell < 0) return;
    if (prev[slot] >= 0) {
        next[prev[slot]] = next[slot];
    } else {
        head[cell] = next[slot];
    }
    if (next[slot] >= 0) prev[next[slot]] = prev[slot];
    next[slot] = prev[slot] = -1;
    cellOf[slot] = -1;
}
