// The heap of deferred groups: the top must always be the slot with the
// earliest time, however often times are set again or slots removed.

#include <map>
#include <random>

#include <gtest/gtest.h>

#include "step/SlotHeap.h"

namespace {

TEST(SlotHeap, TopIsTheEarliestThroughRandomSetsAndRemovals) {
    std::mt19937_64 random(3);
    std::uniform_int_distribution<int> slotOf(0, 63), action(0, 9);
    std::uniform_real_distribution<double> time(0, 100);
    SlotHeap heap;
    std::map<int, double> expected;  // slot -> due
    for (int k = 0; k < 20000; ++k) {
        const int slot = slotOf(random);
        const int what = action(random);
        if (what < 6) {
            // Ties too: some times fall on a coarse grid.
            const double due = what == 0 ? static_cast<int>(time(random)) : time(random);
            heap.Set(slot, due);
            expected[slot] = due;
        } else if (what < 9) {
            heap.Remove(slot);
            expected.erase(slot);
        } else if (!expected.empty()) {
            // Take the top off, as the engine does once a group is spent.
            ASSERT_FALSE(heap.Empty());
            const int top = heap.TopSlot();
            heap.Remove(top);
            expected.erase(top);
        }
        ASSERT_EQ(heap.Empty(), expected.empty());
        ASSERT_EQ(heap.Slots().size(), expected.size());
        if (expected.empty()) continue;
        double earliest = 1e300;
        for (const auto& [s, due] : expected) earliest = std::min(earliest, due);
        ASSERT_EQ(heap.TopDue(), earliest) << "after operation " << k;
        ASSERT_EQ(expected.at(heap.TopSlot()), earliest);
    }
}

TEST(SlotHeap, ClearEmptiesAndSlotsCanReturn) {
    SlotHeap heap;
    heap.Set(5, 2.0);
    heap.Set(900, 1.0);  // the heap grows to any slot
    heap.Set(5, 0.5);
    EXPECT_EQ(heap.TopSlot(), 5);
    heap.Clear();
    EXPECT_TRUE(heap.Empty());
    heap.Remove(5);  // absent: nothing happens
    heap.Set(900, 3.0);
    EXPECT_EQ(heap.TopSlot(), 900);
    EXPECT_EQ(heap.Slots().size(), 1u);
}

}  // namespace
