// The event engine's calendar of events: whatever order times are set in,
// again or removed, the top is the earliest due, and the lowest slot of
// those due then.

#include <limits>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "eventstep/EventCalendar.h"

namespace {

// The slot and due the calendar must give as its top.
std::pair<int, double> Earliest(const std::map<int, double>& filed) {
    std::pair<int, double> top{-1, 0.0};
    for (const auto& [slot, due] : filed) {
        if (top.first < 0 || due < top.second) top = {slot, due};  // the map runs by slot: ties keep the lowest
    }
    return top;
}

TEST(EventCalendar, TopIsTheEarliestThroughRandomSetsAndRemovals) {
    std::mt19937_64 random(3);
    std::uniform_int_distribution<int> slotOf(0, 199), action(0, 9);
    // Dues before the span and past it as well as within it; few bins for
    // the events, so that bins hold many.
    std::uniform_real_distribution<double> time(-10, 110);
    EventCalendar calendar;
    calendar.Open(100.0, 16, 200);
    std::map<int, double> filed;
    double taken = -20;  // the engine files nothing before the last due it took
    for (int k = 0; k < 40000; ++k) {
        const int slot = slotOf(random);
        const int what = action(random);
        if (what < 6) {
            // Ties too: some times fall on a coarse grid. After the first
            // half, dues run forward from the last taken, as in a Step.
            double due = what == 0 ? static_cast<int>(time(random)) : time(random);
            if (k > 20000) due = taken + (due + 10) / 100;
            calendar.Set(slot, due);
            filed[slot] = due;
        } else if (what < 9) {
            calendar.Remove(slot);
            filed.erase(slot);
        } else if (!filed.empty()) {
            const int top = calendar.TopSlot();
            taken = calendar.TopDue();
            calendar.Remove(top);
            filed.erase(top);
        }
        ASSERT_EQ(calendar.Empty(), filed.empty());
        for (int s = 0; s < 200; s += 37) ASSERT_EQ(calendar.Contains(s), filed.count(s) == 1);
        if (filed.empty()) continue;
        const auto [earliestSlot, earliestDue] = Earliest(filed);
        ASSERT_EQ(calendar.TopDue(), earliestDue) << "after operation " << k;
        ASSERT_EQ(calendar.TopSlot(), earliestSlot) << "after operation " << k;
    }
}

TEST(EventCalendar, OpeningEmptiesItAndAnySpanKeepsTheOrder) {
    for (const double span : {1.0 / 60, 2.0, 0.0, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(span);
        EventCalendar calendar;
        calendar.Open(span, 100, 4);
        calendar.Set(3, 0.25);
        calendar.Set(900, 0.125);  // it grows to any slot
        calendar.Set(7, 0.25);
        calendar.Open(span, 100, 4);
        EXPECT_TRUE(calendar.Empty());
        EXPECT_FALSE(calendar.Contains(900));
        const double dues[] = {1e300, 0.5 * span, 0.0, 3.0, 0.5 * span, 1e-300};
        for (int s = 0; s < 6; ++s) calendar.Set(s, dues[s]);
        double last = -1.0;
        int lastSlot = -1;
        for (int left = 6; left > 0; --left) {
            ASSERT_FALSE(calendar.Empty());
            const double due = calendar.TopDue();
            const int slot = calendar.TopSlot();
            EXPECT_TRUE(due > last || (due == last && slot > lastSlot)) << due << " after " << last;
            EXPECT_EQ(due, dues[slot]);
            last = due;
            lastSlot = slot;
            calendar.Remove(slot);
        }
        EXPECT_TRUE(calendar.Empty());
    }
}

}  // namespace
