#pragma once

#include <cstdint>

// One unordered pair of slots: i > j. time < 0 means no contact ahead.
struct PairEntry {
    double time = -1.0;
    std::int32_t i = -1;
    std::int32_t j = -1;
    bool dirty = true;  // time must be recomputed before it is used
};

// Where the entry of slots a != b lives: lo + hi*(hi-1)/2, so that a new slot
// appends its entries without moving any existing one. No bounds are checked.
inline std::int64_t PairIndex(int a, int b) {
    const std::int64_t hi = a > b ? a : b;
    const std::int64_t lo = a > b ? b : a;
    return lo + hi * (hi - 1) / 2;
}
