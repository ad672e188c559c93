#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "faststep/PairBounds.h"
#include "faststep/SlotHeap.h"
#include "faststep/SlotMirror.h"
#include "geometry/Circle.h"

// The fast engine's bookkeeping beside ctable: the slots whose pairs must be
// recomputed, and every pair with a contact ahead, ordered by time.
//
// Pair times are shifted by the time of every pass, and rounding is monotone
// (a <= b implies fl(a - t) <= fl(b - t)), so shifting never breaks the order
// of a heap of times: the earliest pair and its exact ties are found at the
// top without a scan. Only pairs that could be gathered within the current
// step are shifted pass by pass ("soon"); the others wait in "later" with
// the pass from which their shifts are still owed, and are brought up to
// date, shift by shift, when their time may fall within a step. A pair
// whose contact provably cannot come within the step is not even solved:
// it waits in its slot's group of deferred pairs with the motions it was
// refreshed with, and is solved only if still valid when it could come due.
//
// A record is valid while neither of its slots has changed: every slot has
// an epoch, moved on whenever the slot's pairs are recomputed, and a record
// keeps the epochs of its two slots.

// A pair whose time is kept exact, pass by pass.
struct SoonPair {
    double time;
    std::uint32_t entry;  // index in ctable
    std::int32_t i, j;    // its slots
    std::uint32_t epochI, epochJ;
};

// A pair with an exact time that cannot be gathered before `due` on the
// engine clock.
struct LaterPair {
    double due;
    double time;               // the pair's time before the shifts below
    std::uint64_t firstShift;  // shifts[firstShift...] still apply to `time`
    std::uint32_t entry;
    std::int32_t i, j;
    std::uint32_t epochI, epochJ;
};

// A pair not solved yet, whose contact cannot come before `due`: its time
// depends only on its two circles as they were when it was refreshed, so it
// is solved from those, and only if still valid when it comes due. Most
// never are: one of the circles changes first.
struct DeferredPair {
    MotionState motion;  // the partner's motion and radius as they were then
    double radius;
    double due;
    std::uint32_t entry;
    std::int32_t slot;     // the partner's slot
    std::uint32_t epoch;   // and its epoch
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

// Pairs of a refresh between two circles moving in the mirror under
// different accelerations, waiting to be bounded together, in the order met.
struct BoundBatch {
    BoundLanes lanes;
    std::size_t index[BoundLanes::kWidth];
    int first[BoundLanes::kWidth], second[BoundLanes::kWidth];
    int count = 0;
    void Add(const SlotMirror& mir, std::size_t entry, int i, int j);
};

// Per slot: whether its pairs must be recomputed.
enum SlotMark : std::uint8_t {
    kSlotClean = 0,
    kSlotListed = 1,     // listed, and its entries' dirty flags are set in ctable
    kSlotRefreshed = 2,  // during a refresh: its pairs are done
    kSlotQuiet = 3,      // listed during a Step; the flags are left for the end of the Step
};

struct Schedule {
    // Slots changed since the last refresh, each once.
    std::vector<std::int32_t> dirtySlots;
    std::vector<std::uint8_t> slotMark;  // SlotMark per slot
    std::vector<std::uint32_t> epoch;    // per slot

    SlotMirror mirror;
    // Per slot: changed through a setter since it was last mirrored, so the
    // circle holds its newest state and the mirror does not.
    std::vector<std::uint8_t> circleNewer;
    int movedInCircle = 0;      // slots that are kMovedInCircle
    bool circlesBehind = false;  // some kMovedInMirror circle lags its mirror

    std::vector<SoonPair> soon;    // min-heap by time
    std::size_t soonSwept = 0;     // size of `soon` after its last sweep of stale records
    std::vector<LaterPair> later;  // min-heap by due
    std::size_t laterSwept = 0;    // size of `later` after its last sweep of stale records
    std::vector<DeferredGroup> groups;  // per slot
    SlotHeap deferred;                  // the slots whose group has pairs, by their earliest due
    bool groupOpen = false;             // the slot being refreshed has started its group
    std::optional<Circle> prototype;    // any circle, copied to solve deferred pairs
    std::vector<SoonPair> notANumber;  // pairs whose time is NaN (time unused)
    std::vector<std::uint32_t> gathered;  // entries of the last pass's list
    std::vector<SoonPair> ties;           // scratch of the gather

    // Per slot: the number of shifts when the start of a Step last found its
    // circle changed by a direct write, which moves it off the path its
    // deferred pairs were bounded on.
    std::vector<std::uint64_t> rewritten;
    std::vector<double> shifts;  // t of every pass since the clock was last rebased
    double clock = 0.0;          // sum of shifts: approximate, used with margins only

    // False until the schedule has been built from ctable, and again after
    // anything that edits ctable behind its back (Reset, a literal Step).
    bool live = false;
    // A fast Step is running: changed slots are only listed, and ctable's
    // dirty flags are written once, when the Step ends.
    bool inStep = false;
};
