#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "faststep/MirroredSlots.h"
#include "faststep/PairQueue.h"
#include "step/SlotHeap.h"
#include "geometry/Circle.h"
#include "step/PairEntry.h"

// Pairs not solved yet. A pair whose contact provably cannot come within the
// step waits in its slot's group with the motions it was refreshed with: its
// time depends only on its two circles as they were then, so it is solved
// from those, and only if still valid when it could come due. Most never
// are: one of the circles changes first.

// One such pair, whose contact cannot come before `due` on the queue's clock.
struct DeferredPair {
    MotionState motion;  // the partner's motion and radius as they were then
    double radius;
    double due;
    std::uint32_t index;  // of its entry in ctable
    std::int32_t slot;    // the partner's slot
    std::uint32_t epoch;  // and its epoch
};

// The pairs deferred by the last refresh of a slot: they share its motion
// and the pass from which their shifts are owed. Each refresh of the slot
// starts its group afresh, since every earlier pair of the slot is stale.
struct DeferredGroup {
    MotionState motion;  // the slot's circle as it was then
    double radius = 0.0;
    std::uint64_t firstShift = 0;
    std::vector<DeferredPair> pairs;
};

struct DeferredPairs {
    std::vector<DeferredGroup> groups;  // per slot
    SlotHeap heap;                      // the slots whose group has pairs, by their earliest due
    bool groupOpen = false;             // the slot being refreshed has started its group
    std::optional<Circle> prototype;    // any circle, copied to solve deferred pairs

    // Starts the group of the slot being refreshed, whose circle is given,
    // at its first deferred pair.
    DeferredGroup& Open(int slot, const Circle& circle, std::uint64_t firstShift, std::size_t slotCount);
    // After the refresh of a slot: its group goes into the heap by its
    // earliest due, or out of it when the refresh deferred nothing.
    void Close(int slot);

    // Files every valid pair that may come due within the horizon: bounded
    // again where that can still put it off, solved otherwise.
    void Promote(PairQueue& queue, const MirroredSlots& mirrored, std::vector<PairEntry>& ctable, double horizon);

    // Writes the time of every valid pair, solved now, into ctable.
    void WriteTimes(const PairQueue& queue, std::vector<PairEntry>& ctable) const;
    // The same for the valid pairs of slot k, in its own group or in its
    // partners', into times[partner slot].
    void TimesOfSlot(int k, const PairQueue& queue, std::vector<double>& times) const;

    void Clear();

private:
    // A pair's time as the literal engine holds it now: solved from the
    // circles as they were, then shifted by every pass since.
    double Time(int slot, const DeferredPair& pair, const PairQueue& queue) const;
};
