// The event engine's grid: whatever order circles enter, leave and move
// between cells in, a cell gathers exactly the slots it holds, those past
// its places too.

#include <map>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "eventstep/CellGrid.h"

namespace {

std::multiset<std::int32_t> Gathered(const CellGrid& grid, int cell) {
    // Something already there, which the gather must write after.
    std::vector<std::int32_t> out(1 + grid.GatherRoom(1), 7777);
    const int n = grid.Gather(cell, out.data(), 1);
    EXPECT_EQ(out[0], 7777) << "written before n";
    return {out.begin() + 1, out.begin() + n};
}

TEST(CellGrid, ACellGathersTheSlotsItHoldsThroughRandomMoves) {
    CellGrid grid;
    // Four cells and forty slots: most cells hold more than their places.
    grid.Shape(0.0, 0.0, 10.0, 2, 2, 40);
    std::mt19937_64 random(5);
    std::uniform_int_distribution<int> slotOf(0, 39), cellOf(-1, 3);
    std::map<std::int32_t, int> expected;  // slot -> cell
    for (int k = 0; k < 20000; ++k) {
        const std::int32_t slot = slotOf(random);
        const int cell = cellOf(random);
        if (k % 3 == 0) {
            grid.Remove(slot);
            expected.erase(slot);
        } else {
            grid.Insert(slot, cell);  // -1: out of every cell
            if (cell >= 0) {
                expected[slot] = cell;
            } else {
                expected.erase(slot);
            }
        }
        std::size_t pastPlaces = 0;
        for (int c = 0; c < 4; ++c) {
            std::multiset<std::int32_t> held;
            for (const auto& [s, in] : expected) {
                if (in == c) held.insert(s);
            }
            ASSERT_EQ(Gathered(grid, c), held) << "cell " << c << " after operation " << k;
            pastPlaces += held.size() > CellGrid::kPlaces ? held.size() - CellGrid::kPlaces : 0;
        }
        ASSERT_EQ(grid.spilled, pastPlaces);
        ASSERT_EQ(grid.cellOf[slot], expected.count(slot) ? expected[slot] : -1);
    }
}

TEST(CellGrid, CellAtTellsTheCellOfAPointAndNoneOutside) {
    CellGrid grid;
    grid.Shape(-5.0, 10.0, 2.5, 4, 3, 0);
    EXPECT_EQ(grid.CellAt(-5.0, 10.0), 0);
    EXPECT_EQ(grid.CellAt(-2.4, 10.1), 1);
    EXPECT_EQ(grid.CellAt(4.99, 17.49), 11);
    EXPECT_EQ(grid.CellAt(5.0, 11.0), -1);
    EXPECT_EQ(grid.CellAt(0.0, 9.99), -1);
    EXPECT_EQ(grid.CellAt(std::nan(""), 11.0), -1);
    EXPECT_EQ(grid.Beside(0, -1, 0), -1);
    EXPECT_EQ(grid.Beside(5, 1, 1), 10);
}

}  // namespace
