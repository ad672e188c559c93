/*
 * Keeps slots in a binary min-heap by due time, with place_ giving each slot's index in heap_ so
 * that a change or removal needs no search. Set and Remove edit the array, then sift the one slot
 * that may be out of order. Both sifts move entries through Put, which keeps heap_ and place_ in
 * step.
 */
#include "CollTable/SlotHeap.h"

void SlotHeap::Set(std::int32_t slot, double due) {
    if (static_cast<std::size_t>(slot) >= place_.size()) {
        // Slots skipped by the growth count as absent: a first Set of slot 5 leaves 0 to 4 at -1.
        place_.resize(slot + 1, -1);
        due_.resize(slot + 1);
    }
    const double before = due_[slot];
    due_[slot] = due;
    if (place_[slot] < 0) {
        heap_.push_back(slot);
        place_[slot] = static_cast<std::int32_t>(heap_.size() - 1);
        SiftUp(heap_.size() - 1);
    } else if (due < before) {
        SiftUp(place_[slot]);
    } else {
        SiftDown(place_[slot]);
    }
}

void SlotHeap::Remove(std::int32_t slot) {
    if (static_cast<std::size_t>(slot) >= place_.size() || place_[slot] < 0) return;
    const std::size_t at = place_[slot];
    place_[slot] = -1;
    const std::int32_t last = heap_.back();
    heap_.pop_back();
    if (at == heap_.size()) return;
    Put(at, last);
    SiftUp(at);
    // The slot that filled the hole may come from another branch, so it can belong higher or
    // lower; SiftUp may have moved it, hence the fresh lookup.
    SiftDown(place_[last]);
}

void SlotHeap::Clear() {
    for (const std::int32_t slot : heap_) place_[slot] = -1;
    heap_.clear();
}

void SlotHeap::Put(std::size_t at, std::int32_t slot) {
    heap_[at] = slot;
    place_[slot] = static_cast<std::int32_t>(at);
}

void SlotHeap::SiftUp(std::size_t at) {
    const std::int32_t slot = heap_[at];
    while (at > 0) {
        const std::size_t parent = (at - 1) / 2;
        if (!(due_[slot] < due_[heap_[parent]])) break;
        Put(at, heap_[parent]);
        at = parent;
    }
    Put(at, slot);
}

void SlotHeap::SiftDown(std::size_t at) {
    const std::int32_t slot = heap_[at];
    const std::size_t n = heap_.size();
    for (;;) {
        std::size_t child = 2 * at + 1;
        if (child >= n) break;
        if (child + 1 < n && due_[heap_[child + 1]] < due_[heap_[child]]) ++child;
        if (!(due_[heap_[child]] < due_[slot])) break;
        Put(at, heap_[child]);
        at = child;
    }
    Put(at, slot);
}
