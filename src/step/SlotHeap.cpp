#include "step/SlotHeap.h"

template <int Ways>
std::vector<std::int32_t> BasicSlotHeap<Ways>::Slots() const {
    std::vector<std::int32_t> slots;
    slots.reserve(heap_.size());
    for (const Place& place : heap_) slots.push_back(place.slot);
    return slots;
}

template <int Ways>
void BasicSlotHeap<Ways>::Set(std::int32_t slot, double due) {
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

template <int Ways>
void BasicSlotHeap<Ways>::Remove(std::int32_t slot) {
    if (static_cast<std::size_t>(slot) >= place_.size() || place_[slot] < 0) return;
    const std::size_t at = place_[slot];
    place_[slot] = -1;
    const Place last = heap_.back();
    heap_.pop_back();
    if (at == heap_.size()) return;
    Put(at, last);
    SiftUp(at);
    SiftDown(place_[last.slot]);
}

template <int Ways>
void BasicSlotHeap<Ways>::Clear() {
    for (const Place& place : heap_) place_[place.slot] = -1;
    heap_.clear();
}

template <int Ways>
void BasicSlotHeap<Ways>::ShiftAll(double by) {
    for (Place& place : heap_) place.due = place.due - by;
}

template <int Ways>
void BasicSlotHeap<Ways>::Put(std::size_t at, const Place& place) {
    heap_[at] = place;
    place_[place.slot] = static_cast<std::int32_t>(at);
}

template <int Ways>
void BasicSlotHeap<Ways>::SiftUp(std::size_t at) {
    const Place place = heap_[at];
    while (at > 0) {
        const std::size_t parent = (at - 1) / Ways;
        if (!(place.due < heap_[parent].due)) break;
        Put(at, heap_[parent]);
        at = parent;
    }
    Put(at, place);
}

template <int Ways>
void BasicSlotHeap<Ways>::SiftDown(std::size_t at) {
    const Place place = heap_[at];
    const std::size_t n = heap_.size();
    const Place* const heap = heap_.data();
    for (;;) {
        const std::size_t first = Ways * at + 1;
        if (first >= n) break;
        std::size_t child = first;
        double earliest = heap[first].due;
        // Which child is earliest is a toss-up: picked by selects, not
        // branches, which would often be mispredicted.
        const std::size_t end = first + Ways <= n ? first + Ways : n;
        for (std::size_t other = first + 1; other < end; ++other) {
            const double due = heap[other].due;
            const bool earlier = due < earliest;
            child = earlier ? other : child;
            earliest = earlier ? due : earliest;
        }
        if (!(earliest < place.due)) break;
        Put(at, heap[child]);
        at = child;
    }
    Put(at, place);
}

template class BasicSlotHeap<2>;
