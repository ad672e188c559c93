/*
 * Carries out the stages of a pass by plain scans over the whole pair table. Times count from the
 * present moment, so dirty entries are refreshed before gathering, and moving the circles also
 * shifts the times.
 */
#include "step/LiteralPasses.h"

#include "step/AdvanceCircle.h"
#include "step/Gather.h"
#include "step/PairTime.h"
#include "step/ResponseHook.h"

void RefreshDirtyPairs(SlotPairs pairs) {
    for (PairEntry& entry : pairs.ctable) {
        if (entry.dirty) {
            Circle* first = pairs.slots[entry.i];
            Circle* second = pairs.slots[entry.j];
            // A pair with an empty slot keeps its (negative) time.
            if (first != nullptr && second != nullptr) entry.time = PairTime(*first, *second);
        }
        // Cleared for empty slots too, so filling a slot must mark its pairs dirty again.
        entry.dirty = false;
    }
    pairs.anyDirty = false;
}

void RefreshIfDirty(SlotPairs pairs) {
    if (pairs.anyDirty) RefreshDirtyPairs(pairs);
}

void Advance(SlotPairs pairs, double t) {
    for (Circle* circle : pairs.slots) {
        if (circle != nullptr && circle->active) AdvanceCircle(*circle, t);
    }
    // A contact due in 0.010 is due in 0.006 after an advance of 0.004.
    for (PairEntry& entry : pairs.ctable) entry.time -= t;
}

void LiteralPasses::Refresh(SlotPairs pairs, double) { RefreshIfDirty(pairs); }

const std::vector<PairEntry*>& LiteralPasses::Gather(SlotPairs pairs, double remaining) {
    list = GatherEarliestPairs(pairs.ctable, remaining);
    return list;
}

// The leading :: selects the free function; the plain name would find this member.
void LiteralPasses::Advance(SlotPairs pairs, double t, const std::vector<PairEntry*>&) { ::Advance(pairs, t); }

void LiteralPasses::Respond(SlotPairs pairs, PairEntry& contact) {
    if (responseHook != nullptr) responseHook(*pairs.slots[contact.i], *pairs.slots[contact.j]);
    // After the advance this time is about 0 and could be gathered again; a dirty entry gets a new
    // time at the next refresh instead.
    if (!contact.dirty) contact.time = -1.0;  // consumed (RunPasses.h)
}
