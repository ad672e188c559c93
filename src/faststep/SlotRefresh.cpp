// The refresh of one listed slot's pairs: the scan settles most of them at
// once, and each pair it leaves open is found to have no contact ahead,
// deferred on a lower bound, or solved and filed.
#include <algorithm>

#include "faststep/FastStep.h"
#include "faststep/MissScan.h"
#include "faststep/PairBounds.h"
#include "intercept/Intercept.h"
#include "step/PairTime.h"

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


// Recomputes the pairs of slot k with every slot not refreshed yet in this
// pass. The scan settles most of them at once; the rest are decided one by one.
void FastStep::RefreshSlotPairs(const std::vector<Circle*>& slots, std::vector<PairEntry>& ctable, int k,
                                double horizon) {
    SlotMirror& mir = mirrored.mirror;
    const int n = static_cast<int>(slots.size());
    const int words = (n + 63) / 64;
    mir.missed.resize(words);
    if (mir.moderate[k]) {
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
    // The scan has tried this already when both slots are moderate.
    if (!(mir.moderate[i] && mir.moderate[j]) && UniformPairMisses(*first, *second)) return;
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

