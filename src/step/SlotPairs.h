#pragma once

#include <vector>

#include "geometry/Circle.h"
#include "step/PairEntry.h"

// What an engine sees of the table: its slots, its pair entries and whether
// any entry is marked dirty. Nothing else of the table is an engine's business.
struct SlotPairs {
    std::vector<Circle*>& slots;  // null is an empty slot
    std::vector<PairEntry>& ctable;
    bool& anyDirty;
};
