#pragma once

#include <vector>

#include "step/PairEntry.h"
#include "step/SlotPairs.h"

// The literal engine: the passes step by step as defined, every pass
// refreshing every dirty entry, scanning every entry for the earliest and
// shifting every entry. The fast engine falls back on these functions where
// it runs a pass on ctable.

// Recomputes every dirty entry whose two slots hold circles and clears every
// dirty flag and anyDirty; a pair with an empty slot keeps its (negative) time.
void RefreshDirtyPairs(SlotPairs pairs);
void RefreshIfDirty(SlotPairs pairs);
// Moves every active circle by t in closed form and shifts every pair time.
void Advance(SlotPairs pairs, double t);

// The literal engine's passes, as RunPasses runs them.
struct LiteralPasses {
    std::vector<PairEntry*> list;  // the pass's contacts

    void Refresh(SlotPairs pairs, double horizon);
    const std::vector<PairEntry*>& Gather(SlotPairs pairs, double remaining);
    void Advance(SlotPairs pairs, double t, const std::vector<PairEntry*>& contacts);
    void Respond(SlotPairs pairs, PairEntry& contact);
    void Finish(SlotPairs) {}
};
