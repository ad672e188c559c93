// The fast engine: CollTable's passes run on the schedule of Schedule.h.

#include <algorithm>
#include <cmath>

#include "CollTable/CollTable.h"
#include "CollTable/PairBounds.h"
#include "Intercept/Intercept.h"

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

}  // namespace

void CollTable::RefreshScheduled(double horizon) {
    Schedule& s = schedule_;
    if (!s.live) {
        RefreshIfDirty();
        RebuildSchedule(horizon);
        return;
    }
    s.version.resize(ctable.size(), 0);
    s.hold.resize(ctable.size(), kEntryFree);
    s.slotMark.resize(slots.size(), kSlotClean);
    for (const std::int32_t k : s.dirtySlots) MirrorSlot(k);
    for (const std::int32_t k : s.dirtySlots) {
        RefreshSlotPairs(k, horizon);
        s.slotMark[k] = kSlotRefreshed;  // its pair with a later listed slot is done
    }
    for (const std::int32_t k : s.dirtySlots) s.slotMark[k] = kSlotClean;
    s.dirtySlots.clear();
    anyDirty = false;

    if (s.shifts.size() > kMaxShifts) {
        MaterializeSchedule();
        RebuildSchedule(horizon);
    }
}

// Drops whatever the schedule holds of an entry that is refreshed.
void CollTable::ForgetEntry(std::size_t index) {
    Schedule& s = schedule_;
    if (s.hold[index] == kEntryLater) --s.laterLive;
    s.hold[index] = kEntryFree;
    ++s.version[index];
    ctable[index].time = -1.0;
}

namespace {

// Slots whose values the scan below may take: all finite, and small enough
// that no square or product in it overflows or underflows.
bool Plain(const Circle* c) {
    if (c == nullptr) return false;
    const MotionState& m = c->motion;
    const double values[] = {m.pos.x, m.pos.y, m.vel.x, m.vel.y, m.acc.x, m.acc.y};
    for (double v : values) {
        if (!(std::fabs(v) < 1e15)) return false;  // NaN fails too
    }
    return c->radius <= 1e9;
}

}  // namespace

void CollTable::MirrorSlot(int k) {
    SlotMirror& m = schedule_.mirror;
    const Circle* c = slots[k];
    m.plain[k] = Plain(c);
    if (c == nullptr) return;
    m.px[k] = c->motion.pos.x;
    m.py[k] = c->motion.pos.y;
    m.vx[k] = c->motion.vel.x;
    m.vy[k] = c->motion.vel.y;
    m.ax[k] = c->motion.acc.x;
    m.ay[k] = c->motion.acc.y;
    m.radius[k] = c->radius;
}

void CollTable::MirrorAllSlots() {
    SlotMirror& m = schedule_.mirror;
    const std::size_t n = slots.size();
    for (auto* v : {&m.px, &m.py, &m.vx, &m.vy, &m.ax, &m.ay, &m.radius}) v->resize(n);
    m.plain.resize(n);
    m.missed.resize(n);
    for (int k = 0; k < SlotCount(); ++k) MirrorSlot(k);
}

// Recomputes the pairs of slot k with every slot not refreshed yet. A first
// scan proves most of them contact-free at once: no relative acceleration,
// and the centres either recede along the line of centres or approach on a
// path that misses (the same reasoning as UniformPairMisses, in a form the
// compiler can run on several pairs at a time). The rest are decided one by
// one.
void CollTable::RefreshSlotPairs(int k, double horizon) {
    Schedule& s = schedule_;
    SlotMirror& mir = s.mirror;
    const int n = SlotCount();
    if (mir.plain[k]) {
        const double px = mir.px[k], py = mir.py[k], vx = mir.vx[k], vy = mir.vy[k];
        const double ax = mir.ax[k], ay = mir.ay[k], r = mir.radius[k];
        for (int m = 0; m < n; ++m) {
            const double dpx = mir.px[m] - px, dpy = mir.py[m] - py;
            const double dvx = mir.vx[m] - vx, dvy = mir.vy[m] - vy;
            const double p = dpx * dvx, q = dpy * dvy;
            const double dpdv = p + q;
            const double slack = 1e-15 * (std::fabs(p) + std::fabs(q)) + 1e-200;
            const double D2 = dpx * dpx + dpy * dpy;
            const double V2 = dvx * dvx + dvy * dvy;
            const double sumR = mir.radius[m] + r;
            const double X = dpdv * dpdv;
            const double Y = (D2 - sumR * sumR) * V2;
            const bool uniform = (mir.ax[m] == ax) & (mir.ay[m] == ay) & (mir.plain[m] != 0);
            const bool scaled = (D2 > 1e-100) & (D2 < 1e100);
            const bool recedes = dpdv > slack;
            const bool misses = (dpdv < -slack) & (V2 > 1e-150) & (X < Y * (1.0 - 1e-12));
            mir.missed[m] = uniform & scaled & (recedes | misses);
        }
    } else {
        std::fill(mir.missed.begin(), mir.missed.begin() + n, 0);
    }

    const bool kFlagged = s.slotMark[k] == kSlotListed;
    const std::size_t below = static_cast<std::size_t>(k) * (k - 1) / 2;  // entry of (k, 0)
    for (int m = 0; m < n; ++m) {
        if (m == k || s.slotMark[m] == kSlotRefreshed) continue;
        const std::size_t index =
            m < k ? below + m : static_cast<std::size_t>(k) + static_cast<std::size_t>(m) * (m - 1) / 2;
        if (kFlagged || s.slotMark[m] == kSlotListed) ctable[index].dirty = false;
        if (s.hold[index] != kEntryFree) ForgetEntry(index);
        if (mir.missed[m]) continue;
        if (m < k) {
            RefreshPair(index, k, m, horizon);
        } else {
            RefreshPair(index, m, k, horizon);
        }
    }
}

// Decides one pair of slots i > j that the scan could not: no contact ahead,
// a contact that can wait, or its exact time.
void CollTable::RefreshPair(std::size_t index, int i, int j, double horizon) {
    Schedule& s = schedule_;
    const Circle* first = slots[i];
    const Circle* second = slots[j];
    if (first == nullptr || second == nullptr) return;  // keeps its negative time
    if (UniformPairMisses(*first, *second)) return;

    const bool uniform = first->motion.acc.x == second->motion.acc.x && first->motion.acc.y == second->motion.acc.y;
    if (!uniform) {
        // The quartic costs microseconds; most are never needed, because one
        // of the circles changes again before the contact could come.
        const double bound = ContactTimeLowerBound(*first, *second);
        if (bound > horizon) {
            std::int32_t snapshot;
            if (s.freeSnapshots.empty()) {
                snapshot = static_cast<std::int32_t>(s.snapshots.size());
                s.snapshots.push_back(PairSnapshot{*first, *second});
            } else {
                snapshot = s.freeSnapshots.back();
                s.freeSnapshots.pop_back();
                s.snapshots[snapshot] = PairSnapshot{*first, *second};
            }
            s.later.push_back(LaterPair{s.clock + bound - DueMargin(0.0), static_cast<std::uint32_t>(index),
                                        s.version[index], s.shifts.size(), 0.0, snapshot});
            std::push_heap(s.later.begin(), s.later.end(), DueAfter);
            s.hold[index] = kEntryLater;
            ++s.laterLive;
            return;
        }
    }
    Track(static_cast<std::uint32_t>(index), ComputeIntercept(*first, *second), horizon);
}

// Files an exact time: soon when it may fall within the horizon, later when
// it cannot; NaN apart, since it forces a literal pass.
void CollTable::Track(std::uint32_t index, double time, double horizon) {
    Schedule& s = schedule_;
    ctable[index].time = time;
    if (time >= 0) {
        if (time <= horizon) {
            s.soon.push_back(SoonPair{time, index, s.version[index]});
            std::push_heap(s.soon.begin(), s.soon.end(), SoonAfter);
            s.hold[index] = kEntryHeld;
        } else {
            s.later.push_back(
                LaterPair{s.clock + time - DueMargin(time), index, s.version[index], s.shifts.size(), time, -1});
            std::push_heap(s.later.begin(), s.later.end(), DueAfter);
            s.hold[index] = kEntryLater;
            ++s.laterLive;
        }
    } else if (std::isnan(time)) {
        s.notANumber.push_back(index);
        s.notANumberVersion.push_back(s.version[index]);
        s.hold[index] = kEntryHeld;
    }
}

// Brings every pair that may fall within the horizon up to date and moves it
// to the soon heap.
void CollTable::PromoteDue(double horizon) {
    Schedule& s = schedule_;
    const double limit = s.clock + horizon;
    while (!s.later.empty() && s.later.front().due <= limit) {
        std::pop_heap(s.later.begin(), s.later.end(), DueAfter);
        const LaterPair pair = s.later.back();
        s.later.pop_back();
        double time = pair.time;
        if (pair.snapshot >= 0) {
            if (pair.version == s.version[pair.entry]) {
                const PairSnapshot& snap = s.snapshots[pair.snapshot];
                time = ComputeIntercept(snap.first, snap.second);
            }
            s.freeSnapshots.push_back(pair.snapshot);
        }
        if (pair.version != s.version[pair.entry]) continue;
        --s.laterLive;
        s.hold[pair.entry] = kEntryFree;
        for (std::size_t k = pair.firstShift; k < s.shifts.size(); ++k) time -= s.shifts[k];
        // Soon even if a little beyond the horizon: filed later again, it
        // could come due at once, for ever.
        Track(pair.entry, time, std::isnan(time) ? horizon : INFINITY);
    }
}

bool CollTable::NeedsLiteralPass(double remaining) {
    Schedule& s = schedule_;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < s.notANumber.size(); ++k) {
        if (s.notANumberVersion[k] != s.version[s.notANumber[k]]) continue;
        s.notANumber[kept] = s.notANumber[k];
        s.notANumberVersion[kept] = s.notANumberVersion[k];
        ++kept;
    }
    s.notANumber.resize(kept);
    s.notANumberVersion.resize(kept);
    return kept > 0 || !std::isfinite(remaining);
}

// The entries GatherEarliestPairs would return: every pair at the earliest
// time within [0, limit], in ctable order, then sorted the same way.
std::vector<PairEntry*> CollTable::GatherScheduled(double limit) {
    Schedule& s = schedule_;
    auto stale = [&s](const SoonPair& p) { return p.version != s.version[p.entry]; };
    while (!s.soon.empty() && stale(s.soon.front())) {
        std::pop_heap(s.soon.begin(), s.soon.end(), SoonAfter);
        s.soon.pop_back();
    }
    std::vector<PairEntry*> list;
    if (s.soon.empty() || !(s.soon.front().time <= limit)) return list;

    // Equal times sit together at the top of the heap.
    const double earliest = s.soon.front().time;
    std::vector<SoonPair> ties;
    while (!s.soon.empty() && s.soon.front().time == earliest) {
        std::pop_heap(s.soon.begin(), s.soon.end(), SoonAfter);
        if (!stale(s.soon.back())) ties.push_back(s.soon.back());
        s.soon.pop_back();
    }
    std::sort(ties.begin(), ties.end(), [](const SoonPair& x, const SoonPair& y) { return x.entry < y.entry; });
    list.reserve(ties.size());
    for (const SoonPair& p : ties) {
        PairEntry& entry = ctable[p.entry];
        entry.time = p.time;  // 0.0 and -0.0 tie, but each entry keeps its own
        list.push_back(&entry);
    }
    SortByTime(list);
    return list;
}

void CollTable::AdvanceScheduled(double t) {
    Schedule& s = schedule_;
    AdvanceCircles(t);
    SlotMirror& mir = s.mirror;
    for (int k = 0; k < SlotCount(); ++k) {
        const Circle* c = slots[k];
        if (c == nullptr || !c->active) continue;
        mir.px[k] = c->motion.pos.x;
        mir.py[k] = c->motion.pos.y;
        mir.vx[k] = c->motion.vel.x;
        mir.vy[k] = c->motion.vel.y;
    }
    for (SoonPair& p : s.soon) p.time -= t;
    s.shifts.push_back(t);
    s.clock += t;
}

// Files every entry of ctable afresh: the start, and after anything that
// changed ctable behind the schedule's back.
void CollTable::RebuildSchedule(double horizon) {
    Schedule& s = schedule_;
    s.soon.clear();
    s.later.clear();
    s.snapshots.clear();
    s.freeSnapshots.clear();
    s.notANumber.clear();
    s.notANumberVersion.clear();
    s.shifts.clear();
    s.clock = 0.0;
    s.dirtySlots.clear();
    s.slotMark.assign(slots.size(), kSlotClean);
    s.version.resize(ctable.size(), 0);
    s.hold.assign(ctable.size(), kEntryFree);
    s.laterLive = 0;
    s.live = true;
    MirrorAllSlots();
    for (std::size_t k = 0; k < ctable.size(); ++k) {
        const double time = ctable[k].time;
        if (time >= 0 || std::isnan(time)) Track(static_cast<std::uint32_t>(k), time, horizon);
    }
}

// Writes every scheduled time, brought up to date, into ctable, which then
// holds what the literal engine's would; the schedule is rebuilt from it.
void CollTable::MaterializeSchedule() {
    Schedule& s = schedule_;
    if (!s.live) return;
    FlagQuietSlots();
    for (const SoonPair& p : s.soon) {
        if (p.version == s.version[p.entry]) ctable[p.entry].time = p.time;
    }
    for (const LaterPair& pair : s.later) {
        if (pair.version != s.version[pair.entry]) continue;
        double time = pair.time;
        if (pair.snapshot >= 0) {
            const PairSnapshot& snap = s.snapshots[pair.snapshot];
            time = ComputeIntercept(snap.first, snap.second);
        }
        for (std::size_t k = pair.firstShift; k < s.shifts.size(); ++k) time -= s.shifts[k];
        ctable[pair.entry].time = time;
    }
    s.live = false;
}

// Leaves ctable's near times exact and its dirty flags as the literal
// engine's between Steps, and drops stale records.
void CollTable::FinishScheduledStep() {
    Schedule& s = schedule_;
    s.inStep = false;
    if (!s.live) return;
    FlagQuietSlots();
    std::size_t kept = 0;
    for (const SoonPair& p : s.soon) {
        if (p.version != s.version[p.entry]) continue;
        ctable[p.entry].time = p.time;
        s.soon[kept++] = p;
    }
    s.soon.resize(kept);
    std::make_heap(s.soon.begin(), s.soon.end(), SoonAfter);

    if (s.later.size() > 2 * s.laterLive + 4096) {
        kept = 0;
        for (const LaterPair& pair : s.later) {
            if (pair.version == s.version[pair.entry]) {
                s.later[kept++] = pair;
            } else if (pair.snapshot >= 0) {
                s.freeSnapshots.push_back(pair.snapshot);
            }
        }
        s.later.resize(kept);
        std::make_heap(s.later.begin(), s.later.end(), DueAfter);
    }
}

// Slots listed during the Step get their entries' dirty flags now.
void CollTable::FlagQuietSlots() {
    Schedule& s = schedule_;
    for (const std::int32_t k : s.dirtySlots) {
        if (s.slotMark[k] != kSlotQuiet) continue;
        SetPairFlags(k);
        s.slotMark[k] = kSlotListed;
    }
}

// Whether a pair is marked for recomputation, by its flag or by its slots.
bool CollTable::ListedDirty(const PairEntry& entry) const {
    const Schedule& s = schedule_;
    return entry.dirty || s.slotMark[entry.i] != kSlotClean || s.slotMark[entry.j] != kSlotClean;
}
