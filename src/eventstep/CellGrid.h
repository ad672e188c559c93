#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A uniform grid of square cells over a rectangle, each cell listing the
// slots whose centre it holds (an intrusive doubly linked list per cell, so
// that a slot moves between cells in constant time). A slot outside the
// rectangle is in no cell.
struct CellGrid {
    double x0 = 0.0;  // lower corner
    double y0 = 0.0;
    double size = 1.0;  // side of a cell
    int nx = 0;         // columns
    int ny = 0;         // rows
    std::vector<std::int32_t> head;    // per cell: its first slot, -1 when empty
    std::vector<std::int32_t> next;    // per slot: the next slot of its cell, -1 at the end
    std::vector<std::int32_t> prev;    // per slot: the previous one, -1 at the start
    std::vector<std::int32_t> cellOf;  // per slot: its cell, -1 when in none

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
};
