#include "faststep/PairQueue.h"

#include <algorithm>

#include "step/Gather.h"

namespace {

bool SoonAfter(const SoonPair& x, const SoonPair& y) { return x.time > y.time; }
bool DueAfter(const LaterPair& x, const LaterPair& y) { return x.due > y.due; }

// Drops the stale events of a heap and heaps the rest again; `swept`
// keeps the size left, against which the next sweep is weighed.
template <class Event, class After>
void DropStale(const PairQueue& q, std::vector<Event>& heap, std::size_t& swept, After after) {
    std::size_t kept = 0;
    for (const Event& e : heap) {
        if (q.Valid(e)) heap[kept++] = e;
    }
    heap.resize(kept);
    std::make_heap(heap.begin(), heap.end(), after);
    swept = kept;
}

}  // namespace

void PairQueue::File(std::vector<PairEntry>& ctable, std::uint32_t index, int i, int j, double time, double horizon) {
    if (time >= 0) {
        if (time <= horizon) {
            soon.push_back(SoonPair{time, index, i, j, epoch[i], epoch[j]});
            std::push_heap(soon.begin(), soon.end(), SoonAfter);
        } else {
            later.push_back(
                LaterPair{clock + time - DueMargin(time), time, shifts.size(), index, i, j, epoch[i], epoch[j]});
            std::push_heap(later.begin(), later.end(), DueAfter);
        }
    } else if (std::isnan(time)) {
        ctable[index].time = time;
        notANumber.push_back(SoonPair{time, index, i, j, epoch[i], epoch[j]});
    }
}

void PairQueue::PromoteLater(std::vector<PairEntry>& ctable, double horizon) {
    const double limit = clock + horizon;
    while (!later.empty() && later.front().due <= limit) {
        std::pop_heap(later.begin(), later.end(), DueAfter);
        const LaterPair pair = later.back();
        later.pop_back();
        if (!Valid(pair)) continue;
        const double time = Shifted(pair.time, pair.firstShift);
        // Soon even if a little beyond the horizon: filed later again, it
        // could come due at once, for ever.
        File(ctable, pair.index, pair.i, pair.j, time, std::isnan(time) ? horizon : INFINITY);
    }
}

bool PairQueue::KeepNotANumbers(std::vector<PairEntry>& ctable) {
    std::size_t kept = 0;
    for (const SoonPair& p : notANumber) {
        if (Valid(p)) {
            notANumber[kept++] = p;
        } else if (std::isnan(ctable[p.index].time)) {
            ctable[p.index].time = -1.0;  // refreshed since: its new time is kept in the queue
        }
    }
    notANumber.resize(kept);
    return kept > 0;
}

void PairQueue::Gather(std::vector<PairEntry>& ctable, double limit, std::vector<PairEntry*>& list) {
    // A time below 0 is no contact ahead: a pass taken without contacts (a
    // stalled Step's rest) may have shifted pairs past their time.
    while (!soon.empty() && (!Valid(soon.front()) || soon.front().time < 0)) {
        std::pop_heap(soon.begin(), soon.end(), SoonAfter);
        soon.pop_back();
    }
    list.clear();
    if (soon.empty() || !(soon.front().time <= limit)) return;

    // Equal times sit together at the top of the heap.
    const double earliest = soon.front().time;
    ties.clear();
    while (!soon.empty() && soon.front().time == earliest) {
        std::pop_heap(soon.begin(), soon.end(), SoonAfter);
        if (Valid(soon.back())) ties.push_back(soon.back());
        soon.pop_back();
    }
    std::sort(ties.begin(), ties.end(), [](const SoonPair& x, const SoonPair& y) { return x.index < y.index; });
    list.reserve(ties.size());
    for (const SoonPair& p : ties) {
        PairEntry& entry = ctable[p.index];
        entry.time = p.time;  // 0.0 and -0.0 tie, but each entry keeps its own
        list.push_back(&entry);
        gathered.push_back(p.index);
    }
    SortByTime(list);
}

void PairQueue::Shift(double t) {
    for (SoonPair& p : soon) p.time -= t;
    shifts.push_back(t);
    clock += t;
}

void PairQueue::SweepSoon(bool always) {
    if (always || soon.size() > 2 * soonSwept + 1024) DropStale(*this, soon, soonSwept, SoonAfter);
}

void PairQueue::SweepLater() {
    if (later.size() > 2 * laterSwept + 256) DropStale(*this, later, laterSwept, DueAfter);
}

void PairQueue::WriteTimes(std::vector<PairEntry>& ctable) const {
    for (const SoonPair& p : soon) {
        if (Valid(p)) ctable[p.index].time = p.time;
    }
    for (const LaterPair& pair : later) {
        if (Valid(pair)) ctable[pair.index].time = Shifted(pair.time, pair.firstShift);
    }
}

void PairQueue::TimesOfSlot(int k, std::vector<double>& times) const {
    // An event names both of its slots; the partner is the one that is not k.
    for (const SoonPair& p : soon) {
        if ((p.i == k || p.j == k) && Valid(p)) times[p.i + p.j - k] = p.time;
    }
    for (const LaterPair& p : later) {
        if ((p.i == k || p.j == k) && Valid(p)) times[p.i + p.j - k] = Shifted(p.time, p.firstShift);
    }
    for (const SoonPair& p : notANumber) {
        if ((p.i == k || p.j == k) && Valid(p)) times[p.i + p.j - k] = NAN;
    }
}

void PairQueue::Clear() {
    soon.clear();
    later.clear();
    soonSwept = 0;
    laterSwept = 0;
    notANumber.clear();
    gathered.clear();
    shifts.clear();
    clock = 0.0;
}
