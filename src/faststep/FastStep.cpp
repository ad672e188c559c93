#include "faststep/FastStep.h"

#include <algorithm>
#include <cmath>

#include "faststep/MissScan.h"
#include "faststep/PairBounds.h"
#include "intercept/Intercept.h"
#include "resolver/Resolver.h"

namespace {

// Past this many passes the shift log is folded into ctable and restarted,
// which also keeps the queue's clock's rounding small.
constexpr std::size_t kMaxShifts = std::size_t{1} << 20;

// Sets or clears the dirty flag of every entry of slot k.
void SetSlotFlags(CollTable& table, int k, bool dirty) {
    const int n = static_cast<int>(table.slots.size());
    for (int m = 0; m < n; ++m) {
        if (m != k) table.ctable[table.PairIndex(k, m)].dirty = dirty;
    }
}

}  // namespace

// Pairs of a refresh between two circles moving in the mirror under
// different accelerations, waiting to be bounded together, in the order met.
struct BoundBatch {
    BoundLanes lanes;
    std::size_t index[BoundLanes::kWidth];  // of their entries in ctable
    int first[BoundLanes::kWidth], second[BoundLanes::kWidth];
    int count = 0;

    void Add(const SlotMirror& mir, std::size_t entryIndex, int i, int j) {
        BoundLanes& l = lanes;
        const int lane = count++;
        l.fpx[lane] = mir.px[i], l.fpy[lane] = mir.py[i], l.fvx[lane] = mir.vx[i], l.fvy[lane] = mir.vy[i];
        l.fax[lane] = mir.ax[i], l.fay[lane] = mir.ay[i], l.fr[lane] = mir.radius[i];
        l.spx[lane] = mir.px[j], l.spy[lane] = mir.py[j], l.svx[lane] = mir.vx[j], l.svy[lane] = mir.vy[j];
        l.sax[lane] = mir.ax[j], l.say[lane] = mir.ay[j], l.sr[lane] = mir.radius[j];
        index[lane] = entryIndex;
        first[lane] = i;
        second[lane] = j;
    }
};

const std::vector<PairEntry*>& FastStep::Gather(CollTable& table, double remaining) {
    if (!inStep) {
        // Between Steps circles may change in any way the table is not told
        // of (new slots, direct writes): take them all afresh.
        inStep = true;
        if (live) {
            if (mirrored.Fits(table.slots)) {
                mirrored.MirrorChanged(table.slots, queue.shifts.size());
            } else {
                TakeAllSlots(table.slots);
                // Taken whole, the mirror cannot tell which circles were
                // written directly: every slot counts as rewritten from here,
                // so that no deferred pair is bounded again from a path it
                // was not timed on.
                std::fill(mirrored.rewritten.begin(), mirrored.rewritten.end(), queue.shifts.size());
            }
        }
    }
    Refresh(table, remaining);
    queue.PromoteLater(table.ctable, remaining);
    deferred.Promote(queue, mirrored, table.ctable, remaining);
    if (NeedsLiteralPass(table.ctable, remaining)) {
        SyncTimes(table);
        list = table.GatherEarliestPairs(remaining);
    } else {
        queue.Gather(table.ctable, remaining, list);
    }
    return list;
}

void FastStep::Advance(CollTable& table, double t, const std::vector<PairEntry*>& contacts) {
    if (!live) {
        table.Advance(t);
        return;
    }
    // A slot changed since its last refresh moves on from its circle's state
    // (a stalled Step's last pass comes without a refresh).
    for (const std::int32_t k : dirtySlots) {
        if (mirrored.circleNewer[k]) mirrored.Mirror(k, table.slots[k]);
    }
    mirrored.Advance(table.slots, t);
    queue.Shift(t);
    for (PairEntry* entry : contacts) entry->time -= t;
}

// Whether a pair is marked for recomputation, by its flag or by its slots.
bool FastStep::Dirty(const PairEntry& entry) const {
    if (!live) return entry.dirty;
    return entry.dirty || slotMark[entry.i] != kSlotClean || slotMark[entry.j] != kSlotClean;
}

// The plain circles move in the mirror and are written back only where code
// outside the passes may read them: the response reads its two circles only,
// any other hook may read every circle.
void FastStep::BeforeHook(CollTable& table, const PairEntry& entry) {
    if (!live) return;
    if (responseHook == ResolveCollision) {
        mirrored.WriteBack(table.slots, entry.i);
        mirrored.WriteBack(table.slots, entry.j);
    } else {
        mirrored.WriteBackAll(table.slots);
    }
}

// Leaves ctable's dirty flags as the literal engine's between Steps and
// drops stale records.
void FastStep::Finish(CollTable& table) {
    inStep = false;
    if (!live) return;
    mirrored.WriteBackAll(table.slots);
    FlagQuietSlots(table);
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

void FastStep::SyncTimes(CollTable& table) {
    if (!live) return;
    mirrored.WriteBackAll(table.slots);
    FlagQuietSlots(table);
    queue.KeepNotANumbers(table.ctable);  // clears the stale NaNs
    queue.WriteTimes(table.ctable);
    deferred.WriteTimes(queue, table.ctable);
    live = false;
}

void FastStep::KeptTimes(int k, std::size_t slotCount, std::vector<double>& times) const {
    times.assign(slotCount, -1.0);
    queue.TimesOfSlot(k, times);
    deferred.TimesOfSlot(k, queue, times);
}

void FastStep::Refresh(CollTable& table, double horizon) {
    std::vector<PairEntry>& ctable = table.ctable;
    bool flagsClear = false;  // every entry's dirty flag is clear already
    if (!live) {
        if (!EveryCircleListed(table)) {
            table.RefreshIfDirty();
            Rebuild(table, horizon);
            return;
        }
        Start(table, horizon);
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
        mirrored.Mirror(k, table.slots[k]);
        ++queue.epoch[k];  // every record of the slot is stale now
        // Marked outside a Step: its flags are set in ctable.
        if (slotMark[k] != kSlotListed || flagsClear) continue;
        SetSlotFlags(table, k, false);
    }
    for (const std::int32_t k : dirtySlots) {
        RefreshSlotPairs(table.slots, ctable, k, horizon);
        slotMark[k] = kSlotRefreshed;  // its pair with a later listed slot is done
    }
    for (const std::int32_t k : dirtySlots) slotMark[k] = kSlotClean;
    dirtySlots.clear();
    table.anyDirty = false;

    // Every pass shifts the whole soon heap, so stale records must not pile
    // up in it over a Step of very many passes.
    queue.SweepSoon(false);

    if (queue.shifts.size() > kMaxShifts) {
        SyncTimes(table);
        Rebuild(table, horizon);
    }
}

// Recomputes the pairs of slot k with every slot not refreshed yet in this
// pass. The scan settles most of them at once; the rest are decided one by one.
void FastStep::RefreshSlotPairs(const std::vector<Circle*>& slots, std::vector<PairEntry>& ctable, int k,
                                double horizon) {
    SlotMirror& mir = mirrored.mirror;
    const int n = static_cast<int>(slots.size());
    const int words = (n + 63) / 64;
    mir.missed.resize(words);
    if (mir.plain[k]) {
        ScanMisses(mir, k, n, mir.missed.data());
    } else {
        std::fill(mir.missed.begin(), mir.missed.end(), 0);
    }
    const bool moving = mir.motion[k] == kMovedInMirror;
    // The few pairs with a circle left open, in slot order.
    deferred.groupOpen = false;
    BoundBatch batch;
    const std::size_t below = static_cast<std::size_t>(k) * (k - 1) / 2;  // entry of (k, 0)
    for (int w = 0; w < words; ++w) {
        std::uint64_t open = ~mir.missed[w] & mir.occupied[w];
        while (open != 0) {
            const int m = w * 64 + __builtin_ctzll(open);
            open &= open - 1;
            if (m == k || slotMark[m] == kSlotRefreshed) continue;
            const std::size_t index =
                m < k ? below + m : static_cast<std::size_t>(k) + static_cast<std::size_t>(m) * (m - 1) / 2;
            if (!moving || mir.motion[m] != kMovedInMirror) {
                RefreshPair(slots, ctable, index, std::max(k, m), std::min(k, m), k, horizon);
            } else if (mir.ax[m] == mir.ax[k] && mir.ay[m] == mir.ay[k]) {
                // Most pairs left open share an acceleration and head for a
                // contact seconds away: they wait, on the mirror's values alone.
                const Vec2 dp(mir.px[m] - mir.px[k], mir.py[m] - mir.py[k]);
                const Vec2 dv(mir.vx[m] - mir.vx[k], mir.vy[m] - mir.vy[k]);
                const double bound = UniformContactTimeLowerBound(dp, dv, mir.radius[k] + mir.radius[m]);
                DecideMirrorPair(slots, ctable, index, std::max(k, m), std::min(k, m), k, bound, horizon);
            } else {
                // The others, mostly a ball and the walls, are bounded four
                // at a time.
                batch.Add(mir, index, std::max(k, m), std::min(k, m));
                if (batch.count == BoundLanes::kWidth) DecideBatch(slots, ctable, batch, k, horizon);
            }
        }
    }
    if (batch.count > 0) DecideBatch(slots, ctable, batch, k, horizon);
    deferred.Close(k);
}

// Decides one pair of slots i > j, one of them the slot being refreshed,
// that the scan could not, and not both moving in the mirror (those are
// decided on the mirror alone): no contact ahead, a contact that can wait,
// or its exact time.
void FastStep::RefreshPair(const std::vector<Circle*>& slots, std::vector<PairEntry>& ctable, std::size_t index, int i,
                           int j, int refreshed, double horizon) {
    const SlotMirror& mir = mirrored.mirror;
    const int partner = refreshed == i ? j : i;
    // Solving costs from a tenth of a microsecond (no relative acceleration)
    // to microseconds (the quartic); most pairs that can wait are never
    // needed, because one of the circles changes again before the contact
    // could come.
    const Circle* first = slots[i];
    const Circle* second = slots[j];
    if (first == nullptr || second == nullptr) return;  // keeps its negative time
    mirrored.WriteBack(slots, i);
    mirrored.WriteBack(slots, j);
    const auto at = static_cast<std::uint32_t>(index);
    if (!first->active || !second->active) {
        queue.File(ctable, at, i, j, PairTime(*first, *second), horizon);
        return;
    }
    // The scan has tried this already when both slots are plain.
    if (!(mir.plain[i] && mir.plain[j]) && UniformPairMisses(*first, *second)) return;
    const double bound = ContactTimeLowerBound(*first, *second);
    if (bound > horizon) {
        const Circle& other = *slots[partner];
        Defer(slots, at, refreshed, partner, other.motion, other.radius, bound);
        return;
    }
    queue.File(ctable, at, i, j, ComputeIntercept(*first, *second), horizon);
}

// A pair of two circles moving in the mirror, with its bound: it waits if
// the bound passes the horizon, and is solved now otherwise.
void FastStep::DecideMirrorPair(const std::vector<Circle*>& slots, std::vector<PairEntry>& ctable, std::size_t index,
                                int i, int j, int refreshed, double bound, double horizon) {
    const SlotMirror& mir = mirrored.mirror;
    const int partner = refreshed == i ? j : i;
    const auto at = static_cast<std::uint32_t>(index);
    if (bound > horizon) {
        Defer(slots, at, refreshed, partner, mirrored.Motion(partner), mir.radius[partner], bound);
    } else {
        mirrored.WriteBack(slots, i);
        mirrored.WriteBack(slots, j);
        queue.File(ctable, at, i, j, ComputeIntercept(*slots[i], *slots[j]), horizon);
    }
}

// Bounds the pairs of a batch at once and decides each, in the order added.
void FastStep::DecideBatch(const std::vector<Circle*>& slots, std::vector<PairEntry>& ctable, BoundBatch& batch,
                           int refreshed, double horizon) {
    BoundLanes& l = batch.lanes;
    // Unused lanes repeat the first pair, so that every lane holds values.
    for (int lane = batch.count; lane < BoundLanes::kWidth; ++lane) {
        for (double* values :
             {l.fpx, l.fpy, l.fvx, l.fvy, l.fax, l.fay, l.fr, l.spx, l.spy, l.svx, l.svy, l.sax, l.say, l.sr}) {
            values[lane] = values[0];
        }
    }
    double bounds[BoundLanes::kWidth];
    ContactTimeLowerBounds(l, batch.count, horizon, bounds);
    for (int lane = 0; lane < batch.count; ++lane) {
        DecideMirrorPair(slots, ctable, batch.index[lane], batch.first[lane], batch.second[lane], refreshed,
                         bounds[lane], horizon);
    }
    batch.count = 0;
}

// Starts the group of the slot being refreshed, from its circle brought up to
// date, at its first deferred pair.
DeferredGroup& FastStep::OpenGroup(const std::vector<Circle*>& slots, int refreshed) {
    mirrored.WriteBack(slots, refreshed);
    return deferred.Open(refreshed, *slots[refreshed], queue.shifts.size(), slots.size());
}

// Keeps a pair of the slot being refreshed, unsolved, with its partner's
// motion, in the group of this refresh.
// Inline: most open pairs of a large world end here.
inline void FastStep::Defer(const std::vector<Circle*>& slots, std::uint32_t index, int refreshed, int partner,
                            const MotionState& motion, double radius, double bound) {
    DeferredGroup& group = deferred.groupOpen ? deferred.groups[refreshed] : OpenGroup(slots, refreshed);
    group.pairs.push_back(
        DeferredPair{motion, radius, queue.clock + bound - DueMargin(0.0), index, partner, queue.epoch[partner]});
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
void FastStep::Rebuild(CollTable& table, double horizon) {
    Clear();
    dirtySlots.clear();
    slotMark.assign(table.slots.size(), kSlotClean);
    TakeAllSlots(table.slots);
    for (std::size_t index = 0; index < table.ctable.size(); ++index) FileEntry(table.ctable, index, horizon);
}

// Whether every circle is listed for its pairs to be recomputed and every
// pair of two circles is flagged dirty, as when the table has just been
// filled: the literal refresh would then time each such pair afresh, and
// the fast one does so, slot by slot. (Flags cleared or set in ctable behind
// the fast engine's back make the two differ: such a table is rebuilt.)
bool FastStep::EveryCircleListed(const CollTable& table) const {
    const std::vector<Circle*>& slots = table.slots;
    if (!table.anyDirty || slotMark.size() < slots.size()) return false;
    for (std::size_t k = 0; k < slots.size(); ++k) {
        if (slots[k] != nullptr && slotMark[k] != kSlotListed) return false;
    }
    for (const PairEntry& entry : table.ctable) {
        if (!entry.dirty && slots[entry.i] != nullptr && slots[entry.j] != nullptr) return false;
    }
    return true;
}

// Starts empty for a table whose every circle is listed: the refresh that
// follows times each pair of two circles, slot by slot, as in any pass. A
// pair with an empty slot keeps its time, as it would in ctable.
void FastStep::Start(CollTable& table, double horizon) {
    const std::vector<Circle*>& slots = table.slots;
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
    for (std::size_t index = 0; index < table.ctable.size(); ++index) {
        PairEntry& entry = table.ctable[index];
        if (slots[entry.i] != nullptr && slots[entry.j] != nullptr) {
            entry.time = -1.0;  // kept in the queue once recomputed
        } else {
            FileEntry(table.ctable, index, horizon);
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
void FastStep::FlagQuietSlots(CollTable& table) {
    for (const std::int32_t k : dirtySlots) {
        if (slotMark[k] != kSlotQuiet) continue;
        SetSlotFlags(table, k, true);
        slotMark[k] = kSlotListed;
    }
}
