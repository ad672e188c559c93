/*
 * Keeps a binary heap in an array, the children of index i at 2i+1 and 2i+2, beside a per-slot
 * index into it. Sifting writes through Put, which updates both together. That index lets Set and
 * Remove reach a slot's place without a search.
 */
#include "step/SlotHeap.h"

std::vector<std::int32_t> SlotHeap::Slots() const {
    std::vector<std::int32_t> slots;
    slots.reserve(heap_.size());
    for (const Place& place : heap_) slots.push_back(place.slot);
    return slots;
}

void SlotHeap::Set(std::int32_t slot, double due) {
    // The slot must not be negative; slots added by growing start absent.
    if (static_cast<std::size_t>(slot) >= place_.size()) place_.resize(slot + 1, -1);
    if (place_[slot] < 0) {
        heap_.push_back(Place{due, slot});
        place_[slot] = static_cast<std::int32_t>(heap_.size() - 1);
        SiftUp(heap_.size() - 1);
        return;
    }
    const std::size_t at = place_[slot];
    const double before = heap_[at].due;
    heap_[at].due = due;
    if (due < before) {
        SiftUp(at);
    } else {
        SiftDown(at);
    }
}

void SlotHeap::Remove(std::int32_t slot) {
    if (static_cast<std::size_t>(slot) >= place_.size() || place_[slot] < 0) return;
    const std::size_t at = place_[slot];
    place_[slot] = -1;
    const Place last = heap_.back();
    heap_.pop_back();
    if (at == heap_.size()) return;
    Put(at, last);
    // The last place may come from another branch, so it can be due before its new parent or after
    // its new children. At most one sift moves it, and place_ tells where the first left it.
    SiftUp(at);
    SiftDown(place_[last.slot]);
}

void SlotHeap::Clear() {
    // Resets just the slots present, so place_ keeps its length.
    for (const Place& place : heap_) place_[place.slot] = -1;
    heap_.clear();
}

void SlotHeap::ShiftAll(double by) {
    for (Place& place : heap_) place.due = place.due - by;
}

void SlotHeap::Put(std::size_t at, const Place& place) {
    heap_[at] = place;
    place_[place.slot] = static_cast<std::int32_t>(at);
}

void SlotHeap::SiftUp(std::size_t at) {
    const Place place = heap_[at];
    while (at > 0) {
        const std::size_t parent = (at - 1) / 2;
        if (!(place.due < heap_[parent].due)) break;
        Put(at, heap_[parent]);
        at = parent;
    }
    Put(at, place);
}

void SlotHeap::SiftDown(std::size_t at) {
    const Place place = heap_[at];
    const std::size_t n = heap_.size();
    for (;;) {
        std::size_t child = 2 * at + 1;
        if (child >= n) break;
        // Take the earlier child, the left one on a tie.
        if (child + 1 < n && heap_[child + 1].due < heap_[child].due) ++child;
        if (!(heap_[child].due < place.due)) break;
        Put(at, heap_[child]);
        at = child;
    }
    Put(at, place);
}
