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
    s.slotMark.resize(slots.size(), 0);
    const int n = SlotCount();
    for (const std::int32_t k : s.dirtySlots) {
        // A pair of two changed slots is refreshed once, with the first of them.
        for (int m = 0; m < n; ++m) {
            if (m != k && s.slotMark[m] != 2) RefreshPair(static_cast<std::size_t>(PairIndex(k, m)), horizon);
        }
        s.slotMark[k] = 2;
    }
    for (const std::int32_t k : s.dirtySlots) s.slotMark[k] = 0;
    s.dirtySlots.clear();
    anyDirty = false;

    if (s.shifts.size() > kMaxShifts) {
        MaterializeSchedule();
        RebuildSchedule(horizon);
    }
}

// Decides one dirty pair: no contact ahead, a contact that can wait, or its
// exact time.
void CollTable::RefreshPair(std::size_t index, double horizon) {
    Schedule& s = schedule_;
    PairEntry& entry = ctable[index];
    entry.dirty = false;
    ++s.version[index];
    const Circle* first = slots[entry.i];
    const Circle* second = slots[entry.j];
    if (first == nullptr || second == nullptr) return;  // keeps its negative time

    if (UniformPairMisses(*first, *second)) {
        entry.time = -1.0;
        return;
    }
    const bool uniform = first->motion.acc.x == second->motion.acc.x && first->motion.acc.y == second->motion.acc.y;
    if (!uniform) {
        // The quartic costs microseconds; most are never needed, because one
        // of the circles changes again before the contact could come.
        const double bound = ContactTimeLowerBound(*first, *second);
        if (bound > horizon) {
            entry.time = -1.0;  // not computed yet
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
        } else {
            s.later.push_back(
                LaterPair{s.clock + time - DueMargin(time), index, s.version[index], s.shifts.size(), time, -1});
            std::push_heap(s.later.begin(), s.later.end(), DueAfter);
        }
    } else if (std::isnan(time)) {
        s.notANumber.push_back(index);
        s.notANumberVersion.push_back(s.version[index]);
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
    s.slotMark.assign(slots.size(), 0);
    s.version.resize(ctable.size(), 0);
    s.live = true;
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

// Leaves ctable's near times exact between Steps and drops stale heap nodes.
void CollTable::FinishScheduledStep() {
    Schedule& s = schedule_;
    if (!s.live) return;
    std::size_t kept = 0;
    for (const SoonPair& p : s.soon) {
        if (p.version != s.version[p.entry]) continue;
        ctable[p.entry].time = p.time;
        s.soon[kept++] = p;
    }
    s.soon.resize(kept);
    std::make_heap(s.soon.begin(), s.soon.end(), SoonAfter);
}
