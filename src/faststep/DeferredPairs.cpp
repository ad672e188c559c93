#include "faststep/DeferredPairs.h"

#include <algorithm>
#include <cmath>

#include "faststep/PairBounds.h"
#include "step/PairTime.h"

namespace {

// A lower bound on the time until a pair deferred from pass `since`, valid
// still, could meet, from its circles' motions now, worked out in full only
// up to `enough`; 0 for a pair without relative acceleration, which is cheap
// to solve, when its circles do not move in the mirror, or when one of them
// was written directly since. Sound for the same reason as the bound it was
// deferred with: the circles have moved since as Step moved them, and their
// exact time is that of the same contact.
double ReboundTime(const MirroredSlots& mirrored, int slot, int partner, std::uint64_t since, double enough) {
    const SlotMirror& mir = mirrored.mirror;
    if (mir.motion[slot] != kMovedInMirror || mir.motion[partner] != kMovedInMirror) return 0.0;
    if (mirrored.rewritten[slot] > since || mirrored.rewritten[partner] > since) return 0.0;
    if (mir.ax[slot] == mir.ax[partner] && mir.ay[slot] == mir.ay[partner]) return 0.0;
    return ContactTimeLowerBound(mirrored.Motion(slot), mir.radius[slot], mirrored.Motion(partner),
                                 mir.radius[partner], enough);
}

}  // namespace

DeferredGroup& DeferredPairs::Open(int slot, const Circle& circle, std::uint64_t firstShift, std::size_t slotCount) {
    groupOpen = true;
    if (groups.size() < slotCount) groups.resize(slotCount);
    if (!prototype) prototype = circle;
    DeferredGroup& group = groups[slot];
    group.motion = circle.motion;
    group.radius = circle.radius;
    group.firstShift = firstShift;
    group.pairs.clear();
    return group;
}

void DeferredPairs::Close(int slot) {
    if (groupOpen) {
        double due = INFINITY;
        for (const DeferredPair& pair : groups[slot].pairs) due = std::min(due, pair.due);
        heap.Set(slot, due);
    } else {
        heap.Remove(slot);  // its pairs went stale with this refresh
    }
}

double DeferredPairs::Time(int slot, const DeferredPair& pair, const PairQueue& queue) const {
    const DeferredGroup& group = groups[slot];
    // Copies: Circle's constructor would take a new id. Only motion and
    // radius count for the time; both circles were active.
    Circle mine = *prototype;
    mine.motion = group.motion;
    mine.radius = group.radius;
    mine.active = true;
    Circle other = mine;
    other.motion = pair.motion;
    other.radius = pair.radius;
    return queue.Shifted(slot > pair.slot ? PairTime(mine, other) : PairTime(other, mine), group.firstShift);
}

void DeferredPairs::Promote(PairQueue& queue, const MirroredSlots& mirrored, std::vector<PairEntry>& ctable,
                            double horizon) {
    const double limit = queue.clock + horizon;
    while (!heap.Empty() && heap.TopDue() <= limit) {
        const std::int32_t slot = heap.TopSlot();
        DeferredGroup& group = groups[slot];
        // Solves the valid pairs now due, keeps the others.
        double next = INFINITY;
        std::size_t kept = 0;
        for (std::size_t p = 0; p < group.pairs.size(); ++p) {
            const DeferredPair& pair = group.pairs[p];
            if (queue.epoch[pair.slot] != pair.epoch) continue;
            if (pair.due <= limit) {
                // A pair under relative acceleration (a ball and a wall,
                // mostly) is bounded again from where its circles are now,
                // and solved only once its contact may come within the
                // horizon: its quartic costs microseconds, and most balls
                // are deflected before they reach the wall.
                const double enough = horizon + DueMargin(0.0);
                const double again =
                    queue.clock + ReboundTime(mirrored, slot, pair.slot, group.firstShift, enough) - DueMargin(0.0);
                if (again > limit) {
                    next = std::min(next, again);
                    group.pairs[kept] = pair;
                    group.pairs[kept].due = again;
                    ++kept;
                    continue;
                }
                // Its bound was only a bound: a time beyond the horizon
                // waits in `later`, from which it comes up only when due.
                const double time = Time(slot, pair, queue);
                queue.File(ctable, pair.index, std::max(slot, pair.slot), std::min(slot, pair.slot), time, horizon);
            } else {
                next = std::min(next, pair.due);
                if (kept != p) group.pairs[kept] = pair;
                ++kept;
            }
        }
        group.pairs.erase(group.pairs.begin() + static_cast<std::ptrdiff_t>(kept), group.pairs.end());
        if (kept == 0) {
            heap.Remove(slot);
        } else {
            heap.Set(slot, next);
        }
    }
}

void DeferredPairs::WriteTimes(const PairQueue& queue, std::vector<PairEntry>& ctable) const {
    for (const std::int32_t slot : heap.Slots()) {
        for (const DeferredPair& pair : groups[slot].pairs) {
            if (queue.epoch[pair.slot] == pair.epoch) ctable[pair.index].time = Time(slot, pair, queue);
        }
    }
}

void DeferredPairs::TimesOfSlot(int k, const PairQueue& queue, std::vector<double>& times) const {
    for (const std::int32_t slot : heap.Slots()) {
        for (const DeferredPair& pair : groups[slot].pairs) {
            if (slot != k && pair.slot != k) continue;
            if (queue.epoch[pair.slot] == pair.epoch) times[slot == k ? pair.slot : slot] = Time(slot, pair, queue);
        }
    }
}

void DeferredPairs::Clear() {
    heap.Clear();
    groupOpen = false;
}
