#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// A uniform grid of square cells over a rectangle, each cell listing the
// slots whose centre it holds. A cell keeps its first few slots in places of
// its own, so that a scan copies them whole and counts them, with no branch
// per slot to mispredict; more spill into a list of the cell's own. A slot
// moves between cells in constant time. A slot outside the rectangle is in
// no cell.
struct CellGrid {
    // Places per cell: cells two radii and a pixel and a half wide hold at
    // most four balls of one size.
    static constexpr int kPlaces = 4;
    struct Cell {
        std::int32_t place[kPlaces] = {-1, -1, -1, -1};  // the first `count` hold slots
        std::int32_t count = 0;
        std::int32_t spill = -1;      // the first slot past the places, -1 when none
    };

    double x0 = 0.0;  // lower corner
    double y0 = 0.0;
    double size = 1.0;  // side of a cell
    int nx = 0;         // columns
    int ny = 0;         // rows
    std::vector<Cell> cells;
    std::vector<std::int32_t> cellOf;   // per slot: its cell, -1 when in none
    std::vector<std::int32_t> placeOf;  // per slot: its place in the cell, -1 when spilled
    std::vector<std::int32_t> next;     // per spilled slot: the next of its cell's spill, -1 at the end
    std::vector<std::int32_t> prev;     // per spilled slot: the previous one, -1 at the start
    std::size_t spilled = 0;            // slots past their cell's places, in all

    // An empty grid of nx by ny cells of side `size` from (x0, y0), for
    // `slots` slots.
    void Shape(double x0, double y0, double size, int nx, int ny, std::size_t slots);
    // Room for more slots, in no cell.
    void Grow(std::size_t slots);

    // The cell holding the point, -1 outside the grid (NaN too).
    int CellAt(double x, double y) const;
    int Column(int cell) const { return cell % nx; }
    int Row(int cell) const { return cell / nx; }
    double Left(int cell) const { return x0 + Column(cell) * size; }
    double Top(int cell) const { return y0 + Row(cell) * size; }
    // The cell at a column and row, -1 beyond the grid.
    int At(int column, int row) const {
        return column < 0 || column >= nx || row < 0 || row >= ny ? -1 : row * nx + column;
    }
    // The cell one column and row away, -1 beyond the grid.
    int Beside(int cell, int dx, int dy) const { return At(Column(cell) + dx, Row(cell) + dy); }

    void Insert(std::int32_t slot, int cell);
    void Remove(std::int32_t slot);  // a slot in no cell is left so

    // Room a gather into `out` needs: all a cell may write, places and spill.
    std::size_t GatherRoom(int cells) const { return static_cast<std::size_t>(cells) * kPlaces + spilled; }
    // Writes the slots of a cell to out[n], out[n + 1]...; returns n plus
    // their number. It writes all the places, filled or not: `out` must have
    // kPlaces places from n on, and room for the spill.
    int Gather(int cell, std::int32_t* out, int n) const {
        const Cell& c = cells[cell];
        std::memcpy(out + n, c.place, sizeof c.place);
        n += c.count;
        for (std::int32_t s = c.spill; s >= 0; s = next[s]) out[n++] = s;
        return n;
    }
};
