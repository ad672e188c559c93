#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The slots' events of one Step by their due instants, in bins of equal
// width over the Step (a calendar queue): filing and removing take constant
// time, and the earliest is found by walking the bins forward, once per
// Step, and scanning the one bin it stops at. Ties come out lowest slot
// first. A heap sifted through its depth at every event instead.
class EventCalendar {
public:
    // Empty, with bins over [0, span] for about `events` events, and room
    // for `slots` slots.
    void Open(double span, std::size_t events, std::size_t slots);
    void Grow(std::size_t slots);

    bool Empty() const { return count_ == 0; }
    // The earliest due and its slot; the calendar must not be empty.
    double TopDue() {
        Find();
        return topDue_;
    }
    std::int32_t TopSlot() {
        Find();
        return topSlot_;
    }
    bool Contains(std::int32_t slot) const {
        return static_cast<std::size_t>(slot) < bin_.size() && bin_[slot] >= 0;
    }
    // Files the slot at `due`, in place of its earlier due. A due before the
    // earliest taken so far (or NaN) is filed as the next to come out.
    void Set(std::int32_t slot, double due);
    void Remove(std::int32_t slot);

    // Bytes held per slot, with one bin per slot.
    static constexpr std::size_t kBytesPerSlot = 4 * sizeof(std::int32_t) + sizeof(double);

private:
    std::vector<std::int32_t> head_;  // per bin: its first slot, -1 when empty
    std::vector<std::int32_t> next_;  // per slot: the next slot of its bin
    std::vector<std::int32_t> prev_;
    std::vector<std::int32_t> bin_;   // per slot: its bin, -1 when not filed
    std::vector<double> due_;         // per slot
    double scale_ = 0.0;              // bins per unit of time
    std::size_t cursor_ = 0;          // no bin before it holds a slot
    std::size_t count_ = 0;
    bool topKnown_ = false;
    double topDue_ = 0.0;
    std::int32_t topSlot_ = -1;

    std::size_t BinOf(double due) const;
    void Link(std::int32_t slot, std::size_t bin);
    void Unlink(std::int32_t slot);
    void Find();
};
