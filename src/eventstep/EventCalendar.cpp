/*
 * Sorts a Step's events only as far as needed: BinOf turns a due into a bin, Set links the slot
 * there unsorted, and Find scans just the first bin that holds any. Open must come first, as it
 * sizes the bins. The cursor only moves forward until the next Open, and BinOf never files behind
 * it. Find's answer is kept until a change touches the cursor's bin.
 */
#include "eventstep/EventCalendar.h"

#include <algorithm>
#include <cmath>

namespace {
// Bins at most: a Step of millions of events scans longer bins instead.
constexpr std::size_t kMaxBins = std::size_t{1} << 20;
constexpr std::size_t kMinBins = 64;
}  // namespace

void EventCalendar::Grow(std::size_t slots) {
    if (bin_.size() >= slots) return;
    next_.resize(slots, -1);
    prev_.resize(slots, -1);
    bin_.resize(slots, -1);
    due_.resize(slots, 0.0);
}

void EventCalendar::Open(double span, std::size_t events, std::size_t slots) {
    Grow(slots);
    std::size_t bins = kMinBins;
    while (bins < events && bins < kMaxBins) bins *= 2;
    // Removals leave -1 behind, so a calendar already drained needs no clearing here.
    if (count_ > 0) std::fill(bin_.begin(), bin_.end(), -1);
    if (head_.size() != bins || count_ > 0) head_.assign(bins, -1);
    count_ = 0;
    cursor_ = 0;
    topKnown_ = false;
    // An endless or empty span files every due in the first bin or the last:
    // still in order, only slower.
    scale_ = span > 0 && std::isfinite(span) ? static_cast<double>(bins) / span : 0.0;
}

// With 100 events over 1/60 there are 128 bins and a scale of 7680, so a due of 0.01 gives 76.8,
// bin 76.
std::size_t EventCalendar::BinOf(double due) const {
    // Rounding is monotone, so a later due never lands in an earlier bin.
    const double x = due * scale_;
    if (!(x >= static_cast<double>(cursor_))) return cursor_;
    const std::size_t last = head_.size() - 1;
    if (!(x < static_cast<double>(last))) return last;
    return static_cast<std::size_t>(x);
}

void EventCalendar::Link(std::int32_t slot, std::size_t bin) {
    const std::int32_t first = head_[bin];
    next_[slot] = first;
    prev_[slot] = -1;
    if (first >= 0) prev_[first] = slot;
    head_[bin] = slot;
    bin_[slot] = static_cast<std::int32_t>(bin);
}

void EventCalendar::Unlink(std::int32_t slot) {
    const std::int32_t bin = bin_[slot];
    if (prev_[slot] >= 0) {
        next_[prev_[slot]] = next_[slot];
    } else {
        head_[bin] = next_[slot];
    }
    if (next_[slot] >= 0) prev_[next_[slot]] = prev_[slot];
    bin_[slot] = -1;
}

void EventCalendar::Set(std::int32_t slot, double due) {
    Grow(static_cast<std::size_t>(slot) + 1);
    const std::size_t bin = BinOf(due);
    due_[slot] = due;
    // A due that stays in its bin needs no relinking, since bins are unsorted.
    if (bin_[slot] != static_cast<std::int32_t>(bin)) {
        if (bin_[slot] >= 0) {
            if (static_cast<std::size_t>(bin_[slot]) == cursor_) topKnown_ = false;
            Unlink(slot);
        } else {
            ++count_;
        }
        Link(slot, bin);
    }
    if (bin == cursor_) topKnown_ = false;
}

void EventCalendar::Remove(std::int32_t slot) {
    if (!Contains(slot)) return;
    if (static_cast<std::size_t>(bin_[slot]) == cursor_) topKnown_ = false;
    Unlink(slot);
    --count_;
}

// Needs a filed slot: the walk over empty bins has no end check of its own.
void EventCalendar::Find() {
    if (topKnown_) return;
    while (head_[cursor_] < 0) ++cursor_;
    // Link puts the newest slot first, so the whole bin must be scanned.
    std::int32_t top = head_[cursor_];
    double earliest = due_[top];
    for (std::int32_t s = next_[top]; s >= 0; s = next_[s]) {
        const double due = due_[s];
        if (due < earliest || (due == earliest && s < top)) {
            top = s;
            earliest = due;
        }
    }
    topSlot_ = top;
    topDue_ = earliest;
    topKnown_ = true;
}
