#pragma once

#include <cstdint>
#include <vector>

#include "faststep/DeferredPairs.h"
#include "faststep/MirroredSlots.h"
#include "faststep/PairQueue.h"
#include "step/PairEntry.h"
#include "step/SlotPairs.h"

struct BoundBatch;

// Per slot: whether its pairs must be recomputed.
enum SlotMark : std::uint8_t {
    kSlotClean = 0,
    kSlotListed = 1,     // listed, and its entries' dirty flags are set in ctable
    kSlotRefreshed = 2,  // during a refresh: its pairs are done
    kSlotQuiet = 3,      // listed during a Step; the flags are left for the end of the Step
};

// The passes of the fast Step, the same passes as the literal engine's with
// other bookkeeping: only the pairs of changed slots are recomputed, and
// only the pairs near in time are looked at. The times of pairs with a
// contact ahead are kept in the queue and the deferred pairs, not in ctable
// (see StepEngine.h for what ctable holds between Steps). A pass that meets a
// time that is not a number, or a remaining time that is not finite, runs
// literally on ctable made whole.
struct FastStep {
    // Slots changed since the last refresh, each once, and their marks.
    std::vector<std::int32_t> dirtySlots;
    std::vector<std::uint8_t> slotMark;  // SlotMark per slot

    MirroredSlots mirrored;
    PairQueue queue;
    DeferredPairs deferred;
    std::vector<PairEntry*> list;  // the pass's contacts, kept from pass to pass with its capacity

    // False until the queue has been built from ctable, and again after
    // anything that edits ctable behind its back (Reset, a literal Step).
    bool live = false;
    // A Step is running: changed slots are only listed, and ctable's dirty
    // flags are written once, when the Step ends.
    bool inStep = false;

    // The passes, as RunPasses runs them (step/RunPasses.h).
    void Refresh(SlotPairs pairs, double horizon);
    const std::vector<PairEntry*>& Gather(SlotPairs pairs, double remaining);
    void Advance(SlotPairs pairs, double t, const std::vector<PairEntry*>& contacts);
    void Respond(SlotPairs pairs, PairEntry& contact);
    void Finish(SlotPairs pairs);

    // Slot k of slotCount was marked dirty. True when the dirty flags of its
    // entries wait for the end of the running Step; the table sets them
    // otherwise.
    bool SlotMarked(int k, std::size_t slotCount);
    // ctable was changed as a whole (Reset): it is read afresh.
    void Invalidate() { live = false; }
    // Writes every time the fast engine keeps, brought up to date, into
    // ctable, which then holds what the literal engine's would; it is read
    // afresh before the next fast pass.
    void SyncTimes(SlotPairs pairs);
    // What SyncTimes would write for the pairs of slot k alone, by partner
    // slot (-1: no time kept), without writing anything.
    void KeptTimes(int k, std::size_t slotCount, std::vector<double>& times) const;

private:
    // Whether a pair is marked for recomputation, by its flag or by its slots.
    bool Dirty(const PairEntry& entry) const;
    void WriteBackForHook(const std::vector<Circle*>& slots, const PairEntry& contact);
    void RefreshListed(SlotPairs pairs, double horizon);

    // The refresh of one slot's pairs (SlotRefresh.cpp) reads the circles and
    // files times, writing into ctable only the NaNs.
    void RefreshSlotPairs(const std::vector<Circle*>& slots, std::vector<PairEntry>& ctable, int k, double horizon);
    void RefreshPair(const std::vector<Circle*>& slots, std::vector<PairEntry>& ctable, std::size_t index, int i, int j,
                     int refreshed, double horizon);
    void DecideMirrorPair(const std::vector<Circle*>& slots, std::vector<PairEntry>& ctable, std::size_t index, int i,
                          int j, int refreshed, double bound, double horizon);
    void DecideBatch(const std::vector<Circle*>& slots, std::vector<PairEntry>& ctable, BoundBatch& batch,
                     int refreshed, double horizon);
    DeferredGroup& OpenGroup(const std::vector<Circle*>& slots, int refreshed);
    void Defer(const std::vector<Circle*>& slots, std::uint32_t index, int refreshed, int partner,
               const MotionState& motion, double radius, double bound);

    // The lifecycle: built from ctable, started empty, cleared.
    bool NeedsLiteralPass(std::vector<PairEntry>& ctable, double remaining);
    void Rebuild(SlotPairs pairs, double horizon);
    bool EveryCircleListed(SlotPairs pairs) const;
    void Start(SlotPairs pairs, double horizon);
    void Clear();
    // Mirrors every slot and sizes the per-slot marks and epochs.
    void TakeAllSlots(const std::vector<Circle*>& slots);
    void FileEntry(std::vector<PairEntry>& ctable, std::size_t index, double horizon);
    void FlagQuietSlots(SlotPairs pairs);
};
