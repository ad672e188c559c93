/*
 * Checks a table that keeps one entry for each unordered pair of slots, in the order (1,0), (2,0),
 * (2,1), (3,0) and so on, so that a pair's position follows from its slot numbers alone. AddCircle
 * gives a circle a slot and sets its owner; a later change to the circle goes through owner back
 * to the table, which marks the entries of the slot it is found in and raises anyDirty. Tests that
 * call Fill start with all flags down, so a mark seen afterwards comes from the step under test.
 * Before a second step the flags have to be cleared again.
 */
#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "TestWorld.h"
#include "table/CollTable.h"

namespace {

// Every entry stands at the position its slot numbers give.
void ExpectTriangularOrder(const CollTable& table) {
    const std::size_t n = table.slots.size();
    // Checked first so that the loop below cannot index past the end of ctable. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    ASSERT_EQ(table.ctable.size(), n < 2 ? 0 : n * (n - 1) / 2);
    std::size_t p = 0;
    for (int i = 1; i < static_cast<int>(n); ++i) {
        for (int j = 0; j < i; ++j, ++p) {
            ASSERT_EQ(table.ctable[p].i, i) << "position " << p;
            ASSERT_EQ(table.ctable[p].j, j) << "position " << p;
            ASSERT_EQ(table.PairIndex(i, j), static_cast<std::int64_t>(p));
            // The order of the two slots must not matter to the lookup.
            ASSERT_EQ(table.PairIndex(j, i), static_cast<std::int64_t>(p));
        }
    }
}

// Both levels have to be cleared: Reset leaves its entries dirty, and adding circles raises
// anyDirty as well.
void ClearDirty(CollTable& table) {
    for (PairEntry& e : table.ctable) e.dirty = false;
    table.anyDirty = false;
}

std::vector<bool> DirtyFlags(const CollTable& table) {
    std::vector<bool> flags;
    for (const PairEntry& e : table.ctable) flags.push_back(e.dirty);
    return flags;
}

// Entries whose pair includes slot k are dirty, all others clean.
void ExpectOnlySlotDirty(const CollTable& table, int k) {
    for (const PairEntry& e : table.ctable) {
        // Compares for equality, so a missing mark fails as well as a mark too many.
        EXPECT_EQ(e.dirty, e.i == k || e.j == k) << "(" << e.i << "," << e.j << ")";
    }
}

// A table reset to `slots` slots, then `circles` circles at rest added in
// order (slot k holds circles[k]), every dirty flag cleared.
class FilledTable : public ::testing::Test {
protected:
    void Fill(unsigned slots, int circles) {
        w.table.Reset(slots);
        // The addresses are kept, so World must not move earlier circles as it adds more. With
        // more circles than slots, the table grows.
        for (int k = 0; k < circles; ++k) c.push_back(&w.Add(0, 0, 1));
        ClearDirty(w.table);
    }
    World w;
    // Bound to a member of w, so w must stay declared before it.
    CollTable& table = w.table;
    std::vector<Circle*> c;
};

TEST(CollTable, NewTableIsEmpty) {
    CollTable table;
    Circle c(0, 0, 1);
    EXPECT_TRUE(table.members.empty());
    EXPECT_TRUE(table.slots.empty());
    EXPECT_TRUE(table.ctable.empty());
    EXPECT_FALSE(table.anyDirty);
    EXPECT_EQ(table.FindSlot(&c), -1);
    EXPECT_EQ(table.PairIndex(0, 1), -1);
    // Slot 0 does not exist here, so even the table-wide flag stays down.
    table.MarkSlotDirty(0);
    EXPECT_FALSE(table.anyDirty);
}

TEST(CollTable, ResetBuildsTriangularOrder) {
    for (unsigned n : {0u, 1u, 2u, 4u, 100u}) {
        SCOPED_TRACE(n);
        CollTable table;
        table.Reset(n);
        EXPECT_EQ(table.slots.size(), n);
        for (Circle* slot : table.slots) EXPECT_EQ(slot, nullptr);
        ExpectTriangularOrder(table);
        for (const PairEntry& e : table.ctable) {
            EXPECT_EQ(e.time, -1.0);
            EXPECT_TRUE(e.dirty);
        }
        // A reset raises the flag of each entry but not the table's own, so the two levels may
        // disagree at this point.
        EXPECT_FALSE(table.anyDirty);
    }
    CollTable table;
    table.Reset(100);
    // 100 * 99 / 2 = 4950 pairs.
    EXPECT_EQ(table.ctable.size(), 4950u);
    EXPECT_EQ(table.ctable.front().i, 1);
    EXPECT_EQ(table.ctable.front().j, 0);
    EXPECT_EQ(table.ctable.back().i, 99);
    EXPECT_EQ(table.ctable.back().j, 98);
}

TEST(CollTable, PairIndexRejectsBadSlots) {
    CollTable table;
    table.Reset(4);
    // The larger slot picks the row: (3,1) and (1,3) both give 3 * 2 / 2 + 1 = 4. With four slots,
    // 5 is the last position; equal, negative or too large slots give -1.
    struct Case { int a, b; std::int64_t expected; };
    const Case cases[] = {
        {3, 1, 4}, {1, 3, 4}, {1, 0, 0}, {3, 2, 5},
        {2, 2, -1}, {-1, 0, -1}, {0, -1, -1}, {4, 0, -1}, {0, 4, -1}, {-5, -5, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(table.PairIndex(c.a, c.b), c.expected) << c.a << "," << c.b;
}

TEST_F(FilledTable, AddCircleFillsSlotsInOrderThenGrows) {
    // The first 100 circles fill the slots made by Reset; each of the other 1901 appends one.
    Fill(100, 2001);
    for (int k = 0; k < 2001; ++k) {
        ASSERT_EQ(table.FindSlot(c[k]), k);
        ASSERT_EQ(c[k]->owner, &table);
    }
    EXPECT_EQ(table.slots.size(), 2001u);
    EXPECT_EQ(table.members.size(), 2001u);
    ExpectTriangularOrder(table);
}

TEST_F(FilledTable, AppendingASlotLeavesEarlierEntriesUntouched) {
    Fill(3, 3);
    // Distinct times, none of them the -1 of a fresh entry, show up an entry that was rebuilt or
    // moved.
    for (std::size_t p = 0; p < table.ctable.size(); ++p) table.ctable[p].time = 0.5 + p;
    const std::vector<PairEntry> before = table.ctable;

    w.Add(0, 0, 1);

    ASSERT_EQ(table.ctable.size(), 6u);
    for (std::size_t p = 0; p < before.size(); ++p) {
        EXPECT_EQ(table.ctable[p].time, before[p].time);
        EXPECT_EQ(table.ctable[p].i, before[p].i);
        EXPECT_EQ(table.ctable[p].j, before[p].j);
        EXPECT_FALSE(table.ctable[p].dirty);
    }
    // The new slot 3 owns positions 3 to 5, for (3,0), (3,1) and (3,2).
    for (std::size_t p = before.size(); p < 6; ++p) {
        EXPECT_EQ(table.ctable[p].i, 3);
        EXPECT_EQ(table.ctable[p].j, static_cast<int>(p - before.size()));
        EXPECT_EQ(table.ctable[p].time, -1.0);
        EXPECT_TRUE(table.ctable[p].dirty);
    }
    EXPECT_TRUE(table.anyDirty);
}

TEST_F(FilledTable, AddCircleToTableWithoutSlots) {
    const Circle& circle = w.Add(0, 0, 1);
    EXPECT_EQ(table.FindSlot(&circle), 0);
    EXPECT_TRUE(table.ctable.empty());
    // Raised although a single slot has no pair to mark.
    EXPECT_TRUE(table.anyDirty);
}

TEST_F(FilledTable, DuplicateAndNullAddChangeNothing) {
    Fill(4, 1);
    CollTable other;
    c[0]->owner = &other;  // proves the owner is not written again

    table.AddCircle(c[0]);
    table.AddCircle(nullptr);

    EXPECT_EQ(c[0]->owner, &other);
    EXPECT_EQ(table.members.size(), 1u);
    EXPECT_EQ(table.FindSlot(c[0]), 0);
    EXPECT_EQ(table.slots[1], nullptr);
    EXPECT_FALSE(table.anyDirty);
    for (const PairEntry& e : table.ctable) EXPECT_FALSE(e.dirty);
}

TEST_F(FilledTable, InactiveSlotIsReused) {
    Fill(4, 4);
    // With every slot taken, only this one can be reused; otherwise the table would grow to ten
    // entries.
    c[2]->active = false;

    const Circle& newcomer = w.Add(0, 0, 1);

    EXPECT_EQ(table.ctable.size(), 6u);
    EXPECT_EQ(table.FindSlot(&newcomer), 2);
    EXPECT_EQ(table.FindSlot(c[2]), -1);
    // These are positions 1, 2 and 5: (2,0), (2,1) and (3,2).
    ExpectOnlySlotDirty(table, 2);
    EXPECT_TRUE(table.anyDirty);
    // The displaced circle is still a member: adding it again changes nothing,
    // and its changes reach no slot.
    ClearDirty(table);
    table.AddCircle(c[2]);
    c[2]->SetVelocity(1, 1);
    EXPECT_EQ(table.FindSlot(c[2]), -1);
    EXPECT_EQ(c[2]->owner, &table);
    EXPECT_FALSE(table.anyDirty);
    for (const PairEntry& e : table.ctable) EXPECT_FALSE(e.dirty);
}

// The slots are an open field: a change finds where the circle is now, not
// where AddCircle put it.
TEST_F(FilledTable, ChangesFollowSlotsRewrittenDirectly) {
    Fill(3, 3);
    // Entries name slots, not circles, so ctable stays valid after the swap; c[0] now stands in
    // slot 2.
    std::swap(table.slots[0], table.slots[2]);
    ClearDirty(table);
    c[0]->SetVelocity(1, 0);
    ExpectOnlySlotDirty(table, 2);
    table.slots[1] = nullptr;
    ClearDirty(table);
    c[1]->SetVelocity(1, 0);  // a member without a slot
    EXPECT_FALSE(table.anyDirty);
}

TEST_F(FilledTable, SettersMarkExactlyTheCirclesPairs) {
    Fill(6, 6);
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        ClearDirty(table);
        // Takes the three ways a change can arrive in turn, each for two of the six slots.
        if (k % 3 == 0) c[k]->SetVelocity(1, 2);
        else if (k % 3 == 1) c[k]->SetAcceleration(3, 4);
        else table.OnCircleChanged(c[k]);
        ExpectOnlySlotDirty(table, k);
        EXPECT_TRUE(table.anyDirty);
    }
}

TEST_F(FilledTable, IgnoredChangesMarkNothing) {
    Fill(3, 3);
    Circle stranger(0, 0, 1);
    stranger.owner = &table;  // claims the table but was never added

    stranger.SetVelocity(1, 1);
    table.OnCircleChanged(nullptr);
    table.MarkSlotDirty(-1);
    // Just past the last of the slots 0 to 2.
    table.MarkSlotDirty(3);

    EXPECT_FALSE(table.anyDirty);
    EXPECT_EQ(DirtyFlags(table), std::vector<bool>(3, false));
}

TEST_F(FilledTable, SingleSlotOnlySetsAnyDirty) {
    Fill(1, 1);
    c[0]->SetVelocity(1, 0);
    EXPECT_TRUE(table.anyDirty);
    EXPECT_TRUE(table.ctable.empty());
}

TEST_F(FilledTable, ResetOfUsedTable) {
    Fill(2, 3);
    // Entry 0 exists before and after the reset, so a stale time would show.
    table.ctable[0].time = 2.0;

    table.Reset(5);

    EXPECT_TRUE(table.members.empty());
    EXPECT_EQ(table.slots.size(), 5u);
    for (Circle* slot : table.slots) EXPECT_EQ(slot, nullptr);
    // Reset leaves owner as it was, so the setters of old circles still reach the table.
    for (Circle* circle : c) EXPECT_EQ(circle->owner, &table);
    ExpectTriangularOrder(table);
    EXPECT_EQ(table.ctable[0].time, -1.0);

    // The old circles are ignored until added again, then take the lowest free slot.
    ClearDirty(table);
    c[1]->SetVelocity(1, 1);
    EXPECT_FALSE(table.anyDirty);
    // The reset emptied members, so this add is not taken for a duplicate.
    table.AddCircle(c[2]);
    EXPECT_EQ(table.FindSlot(c[2]), 0);
    ExpectOnlySlotDirty(table, 0);
}

TEST(CollTable, AssignPairSlotsIgnoresBadSlots) {
    CollTable table;
    table.Reset(3);
    // A wrong number on purpose: position 0 belongs to (1,0), so the 7 stays until a call for a
    // valid slot rewrites the entry.
    table.ctable[0].i = 7;
    table.AssignPairSlots(-1);
    table.AssignPairSlots(3);
    EXPECT_EQ(table.ctable[0].i, 7);
    table.AssignPairSlots(0);
    EXPECT_EQ(table.ctable[0].i, 1);
    EXPECT_EQ(table.ctable[0].j, 0);
}

}  // namespace
