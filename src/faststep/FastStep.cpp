#include "faststep/FastStep.h"

#include <algorithm>
#include <cmath>

#include "resolver/Resolver.h"
#include "step/Gather.h"
#include "step/LiteralPasses.h"
#include "step/ResponseHook.h"

namespace {

// Past this many passes the shift log is folded into ctable and restarted,
// which also keeps the queue's clock's rounding small.
constexpr std::size_t kMaxShifts = std::size_t{1} << 20;

// Sets or clears the dirty flag of every entry of slot k.
void SetSlotFlags(SlotPairs pairs, int k, bool dirty) {
    const int n = static_cast<int>(pairs.slots.size());
    for (int m = 0; m < n; ++m) {
        if (m != k) pairs.ctable[PairIndex(k, m)].dirty = dirty;
    }
}

}  // namespace

void FastStep::Refresh(SlotPairs pairs, double horizon) {
    if (!inStep) {
        // Between Steps circles may change in any way the table is not told
        // of (new slots, direct writes): take them all afresh.
        inStep = true;
        if (live) {
            if (mirrored.Fits(pairs.slots)) {
                mirrored.MirrorChanged(pairs.slots, queue.shifts.size());
            } else {
                TakeAllSlots(pairs.slots);
                // Taken whole, the mirror cannot tell which circles were
                // written directly: every slot counts as rewritten from here,
                // so that no deferred pair is bounded again from a path it
                // was not timed on.
                std::fill(mirrored.rewritten.begin(), mirrored.rewritten.end(), queue.shifts.size());
            }
        }
    }
    RefreshListed(pairs, horizon);
}

// Pairs coming due are promoted before the earliest is taken.
const std::vector<PairEntry*>& FastStep::Gather(SlotPairs pairs, double remaining) {
    queue.PromoteLater(pairs.ctable, remaining);
    deferred.Promote(queue, mirrored, pairs.ctable, remaining);
    if (NeedsLiteralPass(pairs.ctable, remaining)) {
        SyncTimes(pairs);
        list = GatherEarliestPairs(pairs.ctable, remaining);
    } else {
        queue.Gather(pairs.ctable, remaining, list);
    }
    return list;
}

void FastStep::Advance(SlotPairs pairs, double t, const std::vector<PairEntry*>& contacts) {
    if (!live) {
        ::Advance(pairs, t);
        return;
    }
    // A slot changed since its last refresh moves on from its circle's state
    // (a stalled Step's last pass comes without a refresh).
    for (const std::int32_t k : dirtySlots) {
        if (mirrored.circleNewer[k]) mirrored.Mirror(k, pairs.slots[k]);
    }
    mirrored.Advance(pairs.slots, t);
    queue.Shift(t);
    for (PairEntry* entry : contacts) entry->time -= t;
}

// Whether a pair is marked for recomputation, by its flag or by its slots.
bool FastStep::Dirty(const PairEntry& entry) const {
    if (!live) return entry.dirty;
    return entry.dirty || slotMark[entry.i] != kSlotClean || slotMark[entry.j] != kSlotClean;
}

void FastStep::Respond(SlotPairs pairs, PairEntry& contact) {
    if (responseHook != nullptr) {
        if (live) WriteBackForHook(pairs.slots, contact);
        responseHook(*pairs.slots[contact.i], *pairs.slots[contact.j]);
    }
    if (!Dirty(contact)) contact.time = -1.0;  // consumed (step/RunPasses.h)
}

// The moderate circles move in the mirror and are written back only where
// code outside the passes may read them: the response reads its two circles
// only, any other hook may read every circle.
void FastStep::WriteBackForHook(const std::vector<Circle*>& slots, const PairEntry& contact) {
    if (responseHook == ResolveCollision) {
        mirrored.WriteBack(slots, contact.i);
        mirrored.WriteBack(slots, contact.j);
    } else {
        mirrored.WriteBackAll(slots);
    }
}

// Leaves ctable's dirty flags as the literal engine's between Steps and
// drops stale events.
void FastStep::Finish(SlotPairs pairs) {
    inStep = false;
    if (!live) return;
    mirrored.WriteBackAll(pairs.slots);
    FlagQuietSlots(pairs);
    queue.SweepSoon(true);
    queue.SweepLater();
}

bool FastStep::SlotMarked(int k, std::size_t slotCount) {
    if (slotMark.size() < slotCount) slotMark.resize(slotCount, kSlotClean);
    const std::uint8_t mark = slotMark[k];
    if (mark == kSlotClean) dirtySlots.push_back(k);
    if (mirrored.circleNewer.size() > static_cast<std::size_t>(k)) mirrored.circleNewer[k] = 1;
    if (inStep && live) {
        // Inside a Step the list is enough; the flags follow at its end.
        if (mark == kSlotClean) slotMark[k] = kSlotQuiet;
        return true;
    }
    slotMark[k] = kSlotListed;
    return false;
}

void FastStep::SyncTimes(SlotPairs pairs) {
    if (!live) return;
    mirrored.WriteBackAll(pairs.slots);
    FlagQuietSlots(pairs);
    queue.KeepNotANumbers(pairs.ctable);  // clears the stale NaNs
    queue.WriteTimes(pairs.ctable);
    deferred.WriteTimes(queue, pairs.ctable);
    live = false;
}

void FastStep::KeptTimes(int k, std::size_t slotCount, std::vector<double>& times) const {
    times.assign(slotCount, -1.0);
    queue.TimesOfSlot(k, times);
    deferred.TimesOfSlot(k, queue, times);
}

void FastStep::RefreshListed(SlotPairs pairs, double horizon) {
    std::vector<PairEntry>& ctable = pairs.ctable;
    bool flagsClear = false;  // every entry's dirty flag is clear already
    if (!live) {
        if (!EveryCircleListed(pairs)) {
            RefreshIfDirty(pairs);
            Rebuild(pairs, horizon);
            return;
        }
        Start(pairs, horizon);
        flagsClear = true;
    }
    // The last pass's contacts hold 0 in ctable; those refreshed now keep
    // their new time in the queue only.
    for (const std::uint32_t index : queue.gathered) {
        PairEntry& entry = ctable[index];
        if (slotMark[entry.i] != kSlotClean || slotMark[entry.j] != kSlotClean) entry.time = -1.0;
    }
    queue.gathered.clear();

    for (const std::int32_t k : dirtySlots) {
        mirrored.Mirror(k, pairs.slots[k]);
        ++queue.epoch[k];  // every event of the slot is stale now
        // Marked outside a Step: its flags are set in ctable.
        if (slotMark[k] != kSlotListed || flagsClear) continue;
        SetSlotFlags(pairs, k, false);
    }
    for (const std::int32_t k : dirtySlots) {
        RefreshSlotPairs(pairs.slots, ctable, k, horizon);
        slotMark[k] = kSlotRefreshed;  // its pair with a later listed slot is done
    }
    for (const std::int32_t k : dirtySlots) slotMark[k] = kSlotClean;
    dirtySlots.clear();
    pairs.anyDirty = false;

    // Every pass shifts the whole soon heap, so stale events must not pile
    // up in it over a Step of very many passes.
    queue.SweepSoon(false);

    if (queue.shifts.size() > kMaxShifts) {
        SyncTimes(pairs);
        Rebuild(pairs, horizon);
    }
}

// A NaN time is gathered in every pass, wherever it stands in ctable order,
// and an infinite step has no earliest time to speak of: such passes run on
// ctable itself.
bool FastStep::NeedsLiteralPass(std::vector<PairEntry>& ctable, double remaining) {
    const bool anyNotANumber = queue.KeepNotANumbers(ctable);
    return anyNotANumber || !std::isfinite(remaining);
}

// Files every entry of ctable afresh: the start, and after anything that
// changed ctable behind the queue's back. Times kept in the queue leave -1
// in ctable.
void FastStep::Rebuild(SlotPairs pairs, double horizon) {
    Clear();
    dirtySlots.clear();
    slotMark.assign(pairs.slots.size(), kSlotClean);
    TakeAllSlots(pairs.slots);
    for (std::size_t index = 0; index < pairs.ctable.size(); ++index) FileEntry(pairs.ctable, index, horizon);
}

// Whether every circle is listed for its pairs to be recomputed and every
// pair of two circles is flagged dirty, as when the table has just been
// filled: the literal refresh would then time each such pair afresh, and
// the fast one does so, slot by slot. (Flags cleared or set in ctable behind
// the fast engine's back make the two differ: such a table is rebuilt.)
bool FastStep::EveryCircleListed(SlotPairs pairs) const {
    const std::vector<Circle*>& slots = pairs.slots;
    if (!pairs.anyDirty || slotMark.size() < slots.size()) return false;
    for (std::size_t k = 0; k < slots.size(); ++k) {
        if (slots[k] != nullptr && slotMark[k] != kSlotListed) return false;
    }
    for (const PairEntry& entry : pairs.ctable) {
        if (!entry.dirty && slots[entry.i] != nullptr && slots[entry.j] != nullptr) return false;
    }
    return true;
}

// Starts empty for a table whose every circle is listed: the refresh that
// follows times each pair of two circles, slot by slot, as in any pass. A
// pair with an empty slot keeps its time, as it would in ctable.
void FastStep::Start(SlotPairs pairs, double horizon) {
    const std::vector<Circle*>& slots = pairs.slots;
    Clear();
    // The list may still hold slots from before the table was last reset:
    // it is made afresh, every circle once.
    dirtySlots.clear();
    slotMark.assign(slots.size(), kSlotClean);
    for (std::size_t k = 0; k < slots.size(); ++k) {
        if (slots[k] == nullptr) continue;
        dirtySlots.push_back(static_cast<std::int32_t>(k));
        slotMark[k] = kSlotListed;
    }
    TakeAllSlots(slots);
    for (std::size_t index = 0; index < pairs.ctable.size(); ++index) {
        PairEntry& entry = pairs.ctable[index];
        if (slots[entry.i] != nullptr && slots[entry.j] != nullptr) {
            entry.time = -1.0;  // kept in the queue once recomputed
        } else {
            FileEntry(pairs.ctable, index, horizon);
        }
        entry.dirty = false;
    }
}

void FastStep::Clear() {
    queue.Clear();
    deferred.Clear();
    std::fill(mirrored.rewritten.begin(), mirrored.rewritten.end(), 0);
    live = true;
}

void FastStep::TakeAllSlots(const std::vector<Circle*>& slots) {
    mirrored.MirrorAll(slots);
    slotMark.resize(slots.size(), kSlotClean);
    queue.epoch.resize(slots.size(), 0);
}

// Files the time ctable holds for an entry, if it is a contact ahead or not a
// number; a contact ahead then stays in the queue only.
void FastStep::FileEntry(std::vector<PairEntry>& ctable, std::size_t index, double horizon) {
    PairEntry& entry = ctable[index];
    const double time = entry.time;
    if (!(time >= 0 || std::isnan(time))) return;
    queue.File(ctable, static_cast<std::uint32_t>(index), entry.i, entry.j, time, horizon);
    if (time >= 0) entry.time = -1.0;
}

// Slots listed during the Step get their entries' dirty flags now.
void FastStep::FlagQuietSlots(SlotPairs pairs) {
    for (const std::int32_t k : dirtySlots) {
        if (slotMark[k] != kSlotQuiet) continue;
        SetSlotFlags(pairs, k, true);
        slotMark[k] = kSlotListed;
    }
}
