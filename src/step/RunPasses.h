#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "step/ContactLine.h"
#include "step/PairEntry.h"
#include "step/SlotPairs.h"

// One Step as a loop of passes, the same for every engine that runs passes.
// Such an engine is a type with one member per stage of a pass:
//
//   void Refresh(SlotPairs pairs, double horizon);
//       recomputes the pairs whose circles changed since they were timed;
//   const std::vector<PairEntry*>& Gather(SlotPairs pairs, double remaining);
//       the entries at the earliest time within [0, remaining], as
//       GatherEarliestPairs lists them;
//   void Advance(SlotPairs pairs, double t, const std::vector<PairEntry*>& contacts);
//       moves every active circle and every pair time by t;
//   void Respond(SlotPairs pairs, PairEntry& contact);
//       hands a contact to responseHook, the circle of slot i first, then
//       consumes it (time -1) if the response left its pair clean;
//   void Finish(SlotPairs pairs);
//       ends the Step.
//
// Termination. Passes that consume no time rely on each response marking its
// pair dirty, so that its time is recomputed. Three rules keep a Step finite
// when that fails, and leave ordinary contacts untouched:
// - A contact whose pair is still clean after its response (no hook, two
//   fixed circles, a response that changes nothing) is consumed: its time
//   becomes -1 until one of its circles changes, instead of being gathered
//   again at time 0 for ever.
// - After kMaxStalledPasses passes in a row that leave the remaining time
//   unchanged or take less than dt * 2^-40 off it (a cycle of responses that
//   keeps producing contacts now, or contacts too close together to move
//   anything, such as a light fixed circle pressing a ball), the rest of the
//   step is taken in one pass without contacts.
// - So is it after kMaxPasses passes in one step, whatever they took: a
//   circle pinned between others that close in can be hit ever more often
//   (the busiest steps of ordinary scenes take about 3 000).
struct PassLimits {
    static constexpr int kMaxStalledPasses = 10000;
    static constexpr std::int64_t kMaxPasses = 200000;
    static constexpr double kStalledFraction = 0x1p-40;
};

// Runs the passes of one Step of dt and returns the number of contacts
// gathered; passCount counts every pass run.
template <class Passes>
int RunPasses(SlotPairs pairs, double dt, Passes& passes, std::uint64_t& passCount) {
    if (!(dt > 0)) return 0;
    double remaining = dt;
    int count = 0;
    int stalledPasses = 0;
    std::int64_t passesLeft = PassLimits::kMaxPasses;
    const double tooShort = dt * PassLimits::kStalledFraction;
    const std::vector<PairEntry*> none;
    do {
        ++passCount;
        if (stalledPasses >= PassLimits::kMaxStalledPasses || --passesLeft < 0) {
            passes.Advance(pairs, remaining, none);
            remaining = 0;
            break;
        }
        passes.Refresh(pairs, remaining);
        const std::vector<PairEntry*>& list = passes.Gather(pairs, remaining);
        count += static_cast<int>(list.size());

        const double before = remaining;
        double t;
        if (list.empty()) {
            t = remaining;
            // Not `remaining = 0`: this is 0 for every finite time, and an
            // infinite step gives NaN, which ends the loop as well. Both
            // engines must take the same values, whatever dt is.
            remaining = remaining - remaining;
        } else {
            t = list.front()->time;
            if (contactObserver != nullptr) contactObserver(list, t);
            PrintContactLine(list, t);
            remaining = remaining - t;
        }
        stalledPasses = remaining == before || t < tooShort ? stalledPasses + 1 : 0;
        if (count > 100) std::printf("Too many collisions to handle.\n");

        passes.Advance(pairs, t, list);

        for (PairEntry* entry : list) {
            if (entry->time != 0.0) {
                // After the advance a gathered time is t - t, exactly 0 unless
                // it was not a finite number. The wording is the program's own
                // diagnostic, which logs are compared against byte for byte.
                std::printf("Houston we have a problem.\n");
                continue;
            }
            passes.Respond(pairs, *entry);
        }
    } while (remaining > 0);
    passes.Finish(pairs);
    return count;
}
