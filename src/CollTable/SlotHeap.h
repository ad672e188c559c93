#pragma once

#include <cstdint>
#include <vector>

// A min-heap of slots by a time of their own, with at most one place per
// slot: a slot's time can be set again or removed wherever it stands.
class SlotHeap {
public:
    bool Empty() const { return heap_.empty(); }
    std::int32_t TopSlot() const { return heap_.front(); }
    double TopDue() const { return due_[heap_.front()]; }
    // The slots in the heap, in no particular order.
    const std::vector<std::int32_t>& Slots() const { return heap_; }

    void Set(std::int32_t slot, double due);
    void Remove(std::int32_t slot);
    void Clear();

private:
    std::vector<std::int32_t> heap_;
    std::vector<std::int32_t> place_;  // per slot: index in heap_, -1 when absent
    std::vector<double> due_;          // per slot

    void Put(std::size_t at, std::int32_t slot);
    void SiftUp(std::size_t at);
    void SiftDown(std::size_t at);
};
