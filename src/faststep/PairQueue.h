#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "step/PairEntry.h"

// The pairs with an exact time of contact ahead, ordered by time, as the
// fast Step keeps them beside ctable.
//
// Pair times are shifted by the time of every pass, and rounding is monotone
// (a <= b implies fl(a - t) <= fl(b - t)), so shifting never breaks the order
// of a heap of times: the earliest pair and its exact ties are found at the
// top without a scan. Only pairs that could be gathered within the current
// step are shifted pass by pass ("soon"); the others wait in "later" with
// the pass from which their shifts are still owed, and are brought up to
// date, shift by shift, when their time may fall within a step.
//
// An event is valid while neither of its slots has changed: every slot has
// an epoch, moved on whenever the slot's pairs are recomputed, and an event
// keeps the epochs of its two slots.

// A pair whose time is kept exact, pass by pass.
struct SoonPair {
    double time;
    std::uint32_t index;  // of its entry in ctable
    std::int32_t i, j;    // its slots
    std::uint32_t epochI, epochJ;
};

// A pair with an exact time that cannot be gathered before `due` on the
// queue's clock.
struct LaterPair {
    double due;
    double time;               // the pair's time before the shifts below
    std::uint64_t firstShift;  // shifts[firstShift...] still apply to `time`
    std::uint32_t index;
    std::int32_t i, j;
    std::uint32_t epochI, epochJ;
};

// The clock is a plain running sum, and a pair's time a chain of rounded
// shifts: a pair is taken up this much earlier than its due time, so that
// rounding never makes it late. Taking one up early costs only work.
inline double DueMargin(double time) { return 1e-5 + 1e-6 * std::fabs(time); }

struct PairQueue {
    std::vector<std::uint32_t> epoch;  // per slot

    std::vector<SoonPair> soon;     // min-heap by time
    std::size_t soonSwept = 0;      // size of `soon` after its last sweep of stale events
    std::vector<LaterPair> later;   // min-heap by due
    std::size_t laterSwept = 0;     // size of `later` after its last sweep of stale events
    std::vector<SoonPair> notANumber;  // pairs whose time is NaN (time unused)
    std::vector<std::uint32_t> gathered;  // entries of the last pass's list
    std::vector<SoonPair> ties;           // scratch of the gather

    std::vector<double> shifts;  // t of every pass since the clock was last rebased
    double clock = 0.0;          // sum of shifts: approximate, used with margins only

    template <class Event>
    bool Valid(const Event& e) const {
        return epoch[e.i] == e.epochI && epoch[e.j] == e.epochJ;
    }

    // A time as the literal engine holds it now: shifted, one rounding after
    // another, by every pass from firstShift on.
    double Shifted(double time, std::size_t firstShift) const {
        for (std::size_t s = firstShift; s < shifts.size(); ++s) time -= shifts[s];
        return time;
    }

    // Files an exact time of pair i > j: soon when it may fall within the
    // horizon, later when it cannot. A NaN goes into ctable too, since it
    // forces a literal pass.
    void File(std::vector<PairEntry>& ctable, std::uint32_t index, int i, int j, double time, double horizon);

    // Brings every later pair that may fall within the horizon up to date and
    // moves it to the soon heap.
    void PromoteLater(std::vector<PairEntry>& ctable, double horizon);

    // Keeps the NaN pairs still valid; a stale one gets -1 in ctable again.
    // Whether any is left.
    bool KeepNotANumbers(std::vector<PairEntry>& ctable);

    // The entries GatherEarliestPairs would return: every pair at the
    // earliest time within [0, limit], in ctable order, then sorted the same way.
    void Gather(std::vector<PairEntry>& ctable, double limit, std::vector<PairEntry*>& list);

    // One pass of t: the soon pairs' times, the shift log and the clock.
    void Shift(double t);

    // Drops stale soon events when they have piled up (every pass shifts
    // the whole heap); at the end of a Step, `always` drops them whatever
    // their number, and the later heap's too when it has grown.
    void SweepSoon(bool always);
    void SweepLater();

    // Writes the time of every valid event, brought up to date, into ctable.
    void WriteTimes(std::vector<PairEntry>& ctable) const;
    // The same for the valid events of slot k, into times[partner slot]; a
    // NaN event gives NaN.
    void TimesOfSlot(int k, std::vector<double>& times) const;

    void Clear();
};
