// The fast engine: CollTable's passes run on the schedule of Schedule.h.

#include <algorithm>
#include <cmath>

#include "faststep/PairBounds.h"
#include "faststep/Schedule.h"
#include "intercept/Intercept.h"
#include "table/AdvanceCircle.h"
#include "table/CollTable.h"

namespace {

// Past this many passes the shift log is folded into ctable and restarted,
// which also keeps the engine clock's rounding small.
constexpr std::size_t kMaxShifts = std::size_t{1} << 20;

// The engine clock is a plain running sum, and a pair's time a chain of
// rounded shifts: a pair is taken up this much earlier than its due time, so
// that rounding never makes it late. Taking one up early costs only work.
double DueMargin(double time) { return 1e-5 + 1e-6 * std::fabs(time); }

bool SoonAfter(const SoonPair& x, const SoonPair& y) { return x.time > y.time; }
bool DueAfter(const LaterPair& x, const LaterPair& y) { return x.due > y.due; }

// A time as the literal engine holds it now: shifted, one rounding after
// another, by every pass from firstShift on.
double Shifted(const Schedule& s, double time, std::size_t firstShift) {
    for (std::size_t k = firstShift; k < s.shifts.size(); ++k) time -= s.shifts[k];
    return time;
}

// A deferred pair's time as the literal engine holds it now: solved from the
// circles as they were, then shifted by every pass since.
double DeferredTime(const Schedule& s, int slot, const DeferredPair& pair) {
    const DeferredGroup& group = s.groups[slot];
    // Copies: Circle's constructor would take a new id. Only motion and
    // radius count for the time; both circles were active.
    Circle mine = *s.prototype;
    mine.motion = group.motion;
    mine.radius = group.radius;
    mine.active = true;
    Circle other = mine;
    other.motion = pair.motion;
    other.radius = pair.radius;
    return Shifted(s, slot > pair.slot ? PairTime(mine, other) : PairTime(other, mine), group.firstShift);
}

MotionState MirrorMotion(const SlotMirror& mir, int k) {
    return MotionState{Vec2(mir.px[k], mir.py[k]), Vec2(mir.vx[k], mir.vy[k]), Vec2(mir.ax[k], mir.ay[k])};
}

template <class Record>
bool Valid(const Schedule& s, const Record& r) {
    return s.epoch[r.i] == r.epochI && s.epoch[r.j] == r.epochJ;
}

// Drops the stale records of a heap and heaps the rest again; `swept`
// keeps the size left, against which the next sweep is weighed.
template <class Record, class After>
void DropStale(const Schedule& s, std::vector<Record>& heap, std::size_t& swept, After after) {
    std::size_t kept = 0;
    for (const Record& r : heap) {
        if (Valid(s, r)) heap[kept++] = r;
    }
    heap.resize(kept);
    std::make_heap(heap.begin(), heap.end(), after);
    swept = kept;
}

}  // namespace

void CollTable::RefreshScheduled(double horizon) {
    Schedule& s = *schedule_;
    bool flagsClear = false;  // every entry's dirty flag is clear already
    if (!s.live) {
        if (!EveryCircleListed()) {
            RefreshIfDirty();
            RebuildSchedule(horizon);
            return;
        }
        StartSchedule(horizon);
        flagsClear = true;
    }
    // The last pass's contacts hold 0 in ctable; those refreshed now keep
    // their new time in the schedule only.
    for (const std::uint32_t index : s.gathered) {
        PairEntry& entry = ctable[index];
        if (s.slotMark[entry.i] != kSlotClean || s.slotMark[entry.j] != kSlotClean) entry.time = -1.0;
    }
    s.gathered.clear();

    for (const std::int32_t k : s.dirtySlots) {
        MirrorSlot(k);
        ++s.epoch[k];  // every record of the slot is stale now
        // Marked outside a Step: its flags are set in ctable.
        if (s.slotMark[k] != kSlotListed || flagsClear) continue;
        for (int m = 0; m < SlotCount(); ++m) {
            if (m != k) ctable[PairIndex(k, m)].dirty = false;
        }
    }
    for (const std::int32_t k : s.dirtySlots) {
        RefreshSlotPairs(k, horizon);
        s.slotMark[k] = kSlotRefreshed;  // its pair with a later listed slot is done
    }
    for (const std::int32_t k : s.dirtySlots) s.slotMark[k] = kSlotClean;
    s.dirtySlots.clear();
    anyDirty = false;

    // Every pass shifts the whole soon heap, so stale records must not pile
    // up in it over a Step of very many passes.
    if (s.soon.size() > 2 * s.soonSwept + 1024) DropStale(s, s.soon, s.soonSwept, SoonAfter);

    if (s.shifts.size() > kMaxShifts) {
        MaterializeSchedule();
        RebuildSchedule(horizon);
    }
}

// Recomputes the pairs of slot k with every slot not refreshed yet in this
// pass. The scan settles most of them at once; the rest are decided one by one.
void CollTable::RefreshSlotPairs(int k, double horizon) {
    Schedule& s = *schedule_;
    SlotMirror& mir = s.mirror;
    const int n = SlotCount();
    const int words = (n + 63) / 64;
    mir.missed.resize(words);
    if (mir.plain[k]) {
        ScanMisses(mir, k, n, mir.missed.data());
    } else {
        std::fill(mir.missed.begin(), mir.missed.end(), 0);
    }
    const bool moving = mir.motion[k] == kMovedInMirror;
    // The few pairs with a circle left open, in slot order.
    s.groupOpen = false;
    BoundBatch batch;
    const std::size_t below = static_cast<std::size_t>(k) * (k - 1) / 2;  // entry of (k, 0)
    for (int w = 0; w < words; ++w) {
        std::uint64_t open = ~mir.missed[w] & mir.occupied[w];
        while (open != 0) {
            const int m = w * 64 + __builtin_ctzll(open);
            open &= open - 1;
            if (m == k || s.slotMark[m] == kSlotRefreshed) continue;
            const std::size_t index =
                m < k ? below + m : static_cast<std::size_t>(k) + static_cast<std::size_t>(m) * (m - 1) / 2;
            if (!moving || mir.motion[m] != kMovedInMirror) {
                RefreshPair(index, std::max(k, m), std::min(k, m), k, horizon);
            } else if (mir.ax[m] == mir.ax[k] && mir.ay[m] == mir.ay[k]) {
                // Most pairs left open share an acceleration and head for a
                // contact seconds away: they wait, on the mirror's values alone.
                const Vec2 dp(mir.px[m] - mir.px[k], mir.py[m] - mir.py[k]);
                const Vec2 dv(mir.vx[m] - mir.vx[k], mir.vy[m] - mir.vy[k]);
                const double bound = UniformContactTimeLowerBound(dp, dv, mir.radius[k] + mir.radius[m]);
                DecideMirrorPair(index, std::max(k, m), std::min(k, m), k, bound, horizon);
            } else {
                // The others, mostly a ball and the walls, are bounded four
                // at a time.
                batch.Add(mir, index, std::max(k, m), std::min(k, m));
                if (batch.count == BoundLanes::kWidth) DecideBatch(batch, k, horizon);
            }
        }
    }
    if (batch.count > 0) DecideBatch(batch, k, horizon);
    if (s.groupOpen) {
        double due = INFINITY;
        for (const DeferredPair& pair : s.groups[k].pairs) due = std::min(due, pair.due);
        s.deferred.Set(k, due);
    } else {
        s.deferred.Remove(k);  // its pairs went stale with this refresh
    }
}

// Decides one pair of slots i > j, one of them the refreshed slot `owner`,
// that the scan could not, and not both moving in the mirror (those are
// decided on the mirror alone): no contact ahead, a contact that can wait,
// or its exact time.
void CollTable::RefreshPair(std::size_t index, int i, int j, int owner, double horizon) {
    Schedule& s = *schedule_;
    const SlotMirror& mir = s.mirror;
    const int partner = owner == i ? j : i;
    // Solving costs from a tenth of a microsecond (no relative acceleration)
    // to microseconds (the quartic); most pairs that can wait are never
    // needed, because one of the circles changes again before the contact
    // could come.
    const Circle* first = slots[i];
    const Circle* second = slots[j];
    if (first == nullptr || second == nullptr) return;  // keeps its negative time
    WriteBack(i);
    WriteBack(j);
    if (!first->active || !second->active) {
        Track(static_cast<std::uint32_t>(index), i, j, PairTime(*first, *second), horizon);
        return;
    }
    // The scan has tried this already when both slots are plain.
    if (!(mir.plain[i] && mir.plain[j]) && UniformPairMisses(*first, *second)) return;
    const double bound = ContactTimeLowerBound(*first, *second);
    if (bound > horizon) {
        const Circle& other = *slots[partner];
        Defer(static_cast<std::uint32_t>(index), owner, partner, other.motion, other.radius, bound);
        return;
    }
    Track(static_cast<std::uint32_t>(index), i, j, ComputeIntercept(*first, *second), horizon);
}

// A pair of two circles moving in the mirror, with its bound: it waits if
// the bound passes the horizon, and is solved now otherwise.
void CollTable::DecideMirrorPair(std::size_t index, int i, int j, int owner, double bound, double horizon) {
    const SlotMirror& mir = schedule_->mirror;
    const int partner = owner == i ? j : i;
    if (bound > horizon) {
        Defer(static_cast<std::uint32_t>(index), owner, partner, MirrorMotion(mir, partner), mir.radius[partner],
              bound);
    } else {
        WriteBack(i);
        WriteBack(j);
        Track(static_cast<std::uint32_t>(index), i, j, ComputeIntercept(*slots[i], *slots[j]), horizon);
    }
}

void BoundBatch::Add(const SlotMirror& mir, std::size_t entry, int i, int j) {
    BoundLanes& l = lanes;
    const int k = count++;
    l.fpx[k] = mir.px[i], l.fpy[k] = mir.py[i], l.fvx[k] = mir.vx[i], l.fvy[k] = mir.vy[i];
    l.fax[k] = mir.ax[i], l.fay[k] = mir.ay[i], l.fr[k] = mir.radius[i];
    l.spx[k] = mir.px[j], l.spy[k] = mir.py[j], l.svx[k] = mir.vx[j], l.svy[k] = mir.vy[j];
    l.sax[k] = mir.ax[j], l.say[k] = mir.ay[j], l.sr[k] = mir.radius[j];
    index[k] = entry;
    first[k] = i;
    second[k] = j;
}

// Bounds the pairs of a batch at once and decides each, in the order added.
void CollTable::DecideBatch(BoundBatch& batch, int owner, double horizon) {
    BoundLanes& l = batch.lanes;
    // Unused lanes repeat the first pair, so that every lane holds values.
    for (int k = batch.count; k < BoundLanes::kWidth; ++k) {
        for (double* values :
             {l.fpx, l.fpy, l.fvx, l.fvy, l.fax, l.fay, l.fr, l.spx, l.spy, l.svx, l.svy, l.sax, l.say, l.sr}) {
            values[k] = values[0];
        }
    }
    double bounds[BoundLanes::kWidth];
    ContactTimeLowerBounds(l, batch.count, horizon, bounds);
    for (int k = 0; k < batch.count; ++k) {
        DecideMirrorPair(batch.index[k], batch.first[k], batch.second[k], owner, bounds[k], horizon);
    }
    batch.count = 0;
}

// Starts the group of the slot being refreshed, at its first deferred pair.
DeferredGroup& CollTable::OpenGroup(int owner) {
    Schedule& s = *schedule_;
    s.groupOpen = true;
    if (s.groups.size() < slots.size()) s.groups.resize(slots.size());
    if (!s.prototype) s.prototype = *slots[owner];
    DeferredGroup& group = s.groups[owner];
    WriteBack(owner);
    group.motion = slots[owner]->motion;
    group.radius = slots[owner]->radius;
    group.firstShift = s.shifts.size();
    group.pairs.clear();
    return group;
}

// Keeps a pair of the slot being refreshed, unsolved, with its partner's
// motion, in the group of this refresh.
// Inline: most open pairs of a large world end here.
inline void CollTable::Defer(std::uint32_t index, int owner, int partner, const MotionState& motion, double radius,
                             double bound) {
    Schedule& s = *schedule_;
    DeferredGroup& group = s.groupOpen ? s.groups[owner] : OpenGroup(owner);
    group.pairs.push_back(
        DeferredPair{motion, radius, s.clock + bound - DueMargin(0.0), index, partner, s.epoch[partner]});
}

// Files an exact time: soon when it may fall within the horizon, later when
// it cannot. A NaN goes into ctable too, since it forces a literal pass.
void CollTable::Track(std::uint32_t index, int i, int j, double time, double horizon) {
    Schedule& s = *schedule_;
    if (time >= 0) {
        if (time <= horizon) {
            s.soon.push_back(SoonPair{time, index, i, j, s.epoch[i], s.epoch[j]});
            std::push_heap(s.soon.begin(), s.soon.end(), SoonAfter);
        } else {
            s.later.push_back(LaterPair{s.clock + time - DueMargin(time), time, s.shifts.size(), index, i, j,
                                        s.epoch[i], s.epoch[j]});
            std::push_heap(s.later.begin(), s.later.end(), DueAfter);
        }
    } else if (std::isnan(time)) {
        ctable[index].time = time;
        s.notANumber.push_back(SoonPair{time, index, i, j, s.epoch[i], s.epoch[j]});
    }
}

// A lower bound on the time until a pair deferred from pass `since`, valid
// still, could meet, from its circles' motions now, worked out in full only
// up to `enough`; 0 for a pair without relative acceleration, which is cheap
// to solve, when its circles do not move in the mirror, or when one of them
// was written directly since. Sound for the same reason as the bound it was
// deferred with: the circles have moved since as Step moved them, and their
// exact time is that of the same contact.
double CollTable::ReboundTime(int owner, int partner, std::uint64_t since, double enough) const {
    const Schedule& s = *schedule_;
    const SlotMirror& mir = s.mirror;
    if (mir.motion[owner] != kMovedInMirror || mir.motion[partner] != kMovedInMirror) return 0.0;
    if (s.rewritten[owner] > since || s.rewritten[partner] > since) return 0.0;
    if (mir.ax[owner] == mir.ax[partner] && mir.ay[owner] == mir.ay[partner]) return 0.0;
    return ContactTimeLowerBound(MirrorMotion(mir, owner), mir.radius[owner], MirrorMotion(mir, partner),
                                 mir.radius[partner], enough);
}

// Brings every pair that may fall within the horizon up to date and moves it
// to the soon heap.
void CollTable::PromoteDue(double horizon) {
    Schedule& s = *schedule_;
    const double limit = s.clock + horizon;
    while (!s.later.empty() && s.later.front().due <= limit) {
        std::pop_heap(s.later.begin(), s.later.end(), DueAfter);
        const LaterPair pair = s.later.back();
        s.later.pop_back();
        if (!Valid(s, pair)) continue;
        const double time = Shifted(s, pair.time, pair.firstShift);
        // Soon even if a little beyond the horizon: filed later again, it
        // could come due at once, for ever.
        Track(pair.entry, pair.i, pair.j, time, std::isnan(time) ? horizon : INFINITY);
    }
    while (!s.deferred.Empty() && s.deferred.TopDue() <= limit) {
        const std::int32_t slot = s.deferred.TopSlot();
        DeferredGroup& group = s.groups[slot];
        // Solves the valid pairs now due, keeps the others.
        double next = INFINITY;
        std::size_t kept = 0;
        for (std::size_t k = 0; k < group.pairs.size(); ++k) {
            const DeferredPair& pair = group.pairs[k];
            if (s.epoch[pair.slot] != pair.epoch) continue;
            if (pair.due <= limit) {
                // A pair under relative acceleration (a ball and a wall,
                // mostly) is bounded again from where its circles are now,
                // and solved only once its contact may come within the
                // horizon: its quartic costs microseconds, and most balls
                // are deflected before they reach the wall.
                const double enough = horizon + DueMargin(0.0);
                const double again =
                    s.clock + ReboundTime(slot, pair.slot, group.firstShift, enough) - DueMargin(0.0);
                if (again > limit) {
                    next = std::min(next, again);
                    group.pairs[kept] = pair;
                    group.pairs[kept].due = again;
                    ++kept;
                    continue;
                }
                // Its bound was only a bound: a time beyond the horizon
                // waits in `later`, from which it comes up only when due.
                const double time = DeferredTime(s, slot, pair);
                Track(pair.entry, std::max(slot, pair.slot), std::min(slot, pair.slot), time, horizon);
            } else {
                next = std::min(next, pair.due);
                if (kept != k) group.pairs[kept] = pair;
                ++kept;
            }
        }
        group.pairs.erase(group.pairs.begin() + static_cast<std::ptrdiff_t>(kept), group.pairs.end());
        if (kept == 0) {
            s.deferred.Remove(slot);
        } else {
            s.deferred.Set(slot, next);
        }
    }
}

// A NaN time is gathered in every pass, wherever it stands in ctable order,
// and an infinite step has no earliest time to speak of: such passes run on
// ctable itself.
bool CollTable::NeedsLiteralPass(double remaining) {
    Schedule& s = *schedule_;
    std::size_t kept = 0;
    for (const SoonPair& p : s.notANumber) {
        if (Valid(s, p)) {
            s.notANumber[kept++] = p;
        } else if (std::isnan(ctable[p.entry].time)) {
            ctable[p.entry].time = -1.0;  // refreshed since: its new time is kept in the schedule
        }
    }
    s.notANumber.resize(kept);
    return kept > 0 || !std::isfinite(remaining);
}

// The entries GatherEarliestPairs would return: every pair at the earliest
// time within [0, limit], in ctable order, then sorted the same way.
void CollTable::GatherScheduled(double limit, std::vector<PairEntry*>& list) {
    Schedule& s = *schedule_;
    // A time below 0 is no contact ahead: a pass taken without contacts (a
    // stalled Step's rest) may have shifted pairs past their time.
    while (!s.soon.empty() && (!Valid(s, s.soon.front()) || s.soon.front().time < 0)) {
        std::pop_heap(s.soon.begin(), s.soon.end(), SoonAfter);
        s.soon.pop_back();
    }
    list.clear();
    if (s.soon.empty() || !(s.soon.front().time <= limit)) return;

    // Equal times sit together at the top of the heap.
    const double earliest = s.soon.front().time;
    std::vector<SoonPair>& ties = s.ties;
    ties.clear();
    while (!s.soon.empty() && s.soon.front().time == earliest) {
        std::pop_heap(s.soon.begin(), s.soon.end(), SoonAfter);
        if (Valid(s, s.soon.back())) ties.push_back(s.soon.back());
        s.soon.pop_back();
    }
    std::sort(ties.begin(), ties.end(), [](const SoonPair& x, const SoonPair& y) { return x.entry < y.entry; });
    list.reserve(ties.size());
    for (const SoonPair& p : ties) {
        PairEntry& entry = ctable[p.entry];
        entry.time = p.time;  // 0.0 and -0.0 tie, but each entry keeps its own
        list.push_back(&entry);
        s.gathered.push_back(p.entry);
    }
    SortByTime(list);
}

void CollTable::AdvanceScheduled(double t) {
    Schedule& s = *schedule_;
    SlotMirror& mir = s.mirror;
    // A slot changed since its last refresh moves on from its circle's state
    // (a stalled Step's last pass comes without a refresh).
    for (const std::int32_t k : s.dirtySlots) {
        if (s.circleNewer[k]) MirrorSlot(k);
    }
    const int n = SlotCount();
    AdvanceMirror(mir, n, t);
    if (s.movedInCircle > 0) {
        for (int k = 0; k < n; ++k) {
            if (mir.motion[k] != kMovedInCircle) continue;
            Circle& c = *slots[k];
            AdvanceCircle(c, t);
            mir.px[k] = c.motion.pos.x;
            mir.py[k] = c.motion.pos.y;
            mir.vx[k] = c.motion.vel.x;
            mir.vy[k] = c.motion.vel.y;
        }
    }
    s.circlesBehind = true;
    for (SoonPair& p : s.soon) p.time -= t;
    s.shifts.push_back(t);
    s.clock += t;
}

// Files every entry of ctable afresh: the start, and after anything that
// changed ctable behind the schedule's back. Times kept in the schedule
// leave -1 in ctable.
void CollTable::RebuildSchedule(double horizon) {
    Schedule& s = *schedule_;
    ClearSchedule();
    s.dirtySlots.clear();
    s.slotMark.assign(slots.size(), kSlotClean);
    MirrorAllSlots();
    for (std::size_t k = 0; k < ctable.size(); ++k) TrackEntry(k, horizon);
}

// Whether every circle is listed for its pairs to be recomputed and every
// pair of two circles is flagged dirty, as when the table has just been
// filled: the literal refresh would then time each such pair afresh, and
// the fast one does so, slot by slot. (Flags cleared or set in ctable behind
// the schedule's back make the two differ: such a table is rebuilt.)
bool CollTable::EveryCircleListed() const {
    const Schedule& s = *schedule_;
    if (!anyDirty || s.slotMark.size() < slots.size()) return false;
    for (int k = 0; k < SlotCount(); ++k) {
        if (slots[k] != nullptr && s.slotMark[k] != kSlotListed) return false;
    }
    for (const PairEntry& entry : ctable) {
        if (!entry.dirty && slots[entry.i] != nullptr && slots[entry.j] != nullptr) return false;
    }
    return true;
}

// Starts the schedule empty for a table whose every circle is listed: the
// refresh that follows times each pair of two circles, slot by slot, as in
// any pass. A pair with an empty slot keeps its time, as it would in ctable.
void CollTable::StartSchedule(double horizon) {
    Schedule& s = *schedule_;
    ClearSchedule();
    // The list may still hold slots from before the table was last reset:
    // it is made afresh, every circle once.
    s.dirtySlots.clear();
    s.slotMark.assign(slots.size(), kSlotClean);
    for (int k = 0; k < SlotCount(); ++k) {
        if (slots[k] == nullptr) continue;
        s.dirtySlots.push_back(k);
        s.slotMark[k] = kSlotListed;
    }
    MirrorAllSlots();
    for (std::size_t k = 0; k < ctable.size(); ++k) {
        PairEntry& entry = ctable[k];
        if (slots[entry.i] != nullptr && slots[entry.j] != nullptr) {
            entry.time = -1.0;  // kept in the schedule once recomputed
        } else {
            TrackEntry(k, horizon);
        }
        entry.dirty = false;
    }
}

void CollTable::ClearSchedule() {
    Schedule& s = *schedule_;
    s.soon.clear();
    s.later.clear();
    s.soonSwept = 0;
    s.laterSwept = 0;
    s.deferred.Clear();
    s.groupOpen = false;
    s.notANumber.clear();
    s.gathered.clear();
    s.shifts.clear();
    std::fill(s.rewritten.begin(), s.rewritten.end(), 0);
    s.clock = 0.0;
    s.live = true;
}

// Files the time ctable holds for an entry, if it is a contact ahead or not a
// number; a contact ahead then stays in the schedule only.
void CollTable::TrackEntry(std::size_t k, double horizon) {
    PairEntry& entry = ctable[k];
    const double time = entry.time;
    if (!(time >= 0 || std::isnan(time))) return;
    Track(static_cast<std::uint32_t>(k), entry.i, entry.j, time, horizon);
    if (time >= 0) entry.time = -1.0;
}

// Writes every time the schedule keeps, brought up to date, into ctable,
// which then holds what the literal engine's would; the schedule is rebuilt
// from it before the next fast pass.
void CollTable::MaterializeSchedule() {
    Schedule& s = *schedule_;
    if (!s.live) return;
    WriteBackAll();
    FlagQuietSlots();
    NeedsLiteralPass(0.0);  // clears the stale NaNs
    for (const SoonPair& p : s.soon) {
        if (Valid(s, p)) ctable[p.entry].time = p.time;
    }
    for (const LaterPair& pair : s.later) {
        if (Valid(s, pair)) ctable[pair.entry].time = Shifted(s, pair.time, pair.firstShift);
    }
    for (const std::int32_t slot : s.deferred.Slots()) {
        for (const DeferredPair& pair : s.groups[slot].pairs) {
            if (s.epoch[pair.slot] == pair.epoch) ctable[pair.entry].time = DeferredTime(s, slot, pair);
        }
    }
    s.live = false;
}

void CollTable::SyncTimes() { MaterializeSchedule(); }

// Leaves ctable's dirty flags as the literal engine's between Steps and
// drops stale records.
void CollTable::FinishScheduledStep() {
    Schedule& s = *schedule_;
    s.inStep = false;
    if (!s.live) return;
    WriteBackAll();
    FlagQuietSlots();
    DropStale(s, s.soon, s.soonSwept, SoonAfter);
    if (s.later.size() > 2 * s.laterSwept + 256) DropStale(s, s.later, s.laterSwept, DueAfter);
}

// Slots listed during the Step get their entries' dirty flags now.
void CollTable::FlagQuietSlots() {
    Schedule& s = *schedule_;
    for (const std::int32_t k : s.dirtySlots) {
        if (s.slotMark[k] != kSlotQuiet) continue;
        SetPairFlags(k);
        s.slotMark[k] = kSlotListed;
    }
}

// Whether a pair is marked for recomputation, by its flag or by its slots.
bool CollTable::ListedDirty(const PairEntry& entry) const {
    const Schedule& s = *schedule_;
    return entry.dirty || s.slotMark[entry.i] != kSlotClean || s.slotMark[entry.j] != kSlotClean;
}
