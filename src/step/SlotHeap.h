#pragma once

#include <cstdint>
#include <vector>

// A min-heap of slots by a time of their own, with at most one place per
// slot: a slot's time can be set again or removed wherever it stands. Each
// place holds its time beside its slot, so that sifting compares what it
// has at hand.
class SlotHeap {
public:
    bool Empty() const { return heap_.empty(); }
    std::int32_t TopSlot() const { return heap_.front().slot; }
    double TopDue() const { return heap_.front().due; }
    // The slots in the heap, in no particular order.
    std::vector<std::int32_t> Slots() const;

    bool Contains(std::int32_t slot) const {
        return static_cast<std::size_t>(slot) < place_.size() && place_[slot] >= 0;
    }
    void Set(std::int32_t slot, double due);
    void Remove(std::int32_t slot);
    void Clear();
    // Subtracts `by` from every time. Rounding is monotone, so the order holds.
    void ShiftAll(double by);

private:
    struct Place {
        double due;
        std::int32_t slot;
    };
    std::vector<Place> heap_;
    std::vector<std::int32_t> place_;  // per slot: index in heap_, -1 when absent

    void Put(std::size_t at, const Place& place);
    void SiftUp(std::size_t at);
    void SiftDown(std::size_t at);
};
