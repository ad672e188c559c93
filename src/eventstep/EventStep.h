#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "eventstep/Body.h"
#include "eventstep/CellGrid.h"
#include "eventstep/EventCalendar.h"
#include "geometry/Circle.h"
#include "step/PairEntry.h"
#include "step/SlotPairs.h"

// The event engine: the same physics as the pass engines with the bookkeeping
// of event-driven hard-sphere codes.
// - Local times: a circle is moved only when it takes part in an event, in
//   closed form from the instant of its last move; every circle is brought to
//   the end of the Step once, when the Step ends.
// - One event per circle: its earliest contact, the crossing of its cell's
//   boundary, or the moment a bound on its far partners runs out. The events
//   due within the Step sit in a calendar; an event whose partner changed
//   since it was timed is timed again when it comes up (each circle's
//   version counts its changes).
// - A grid of cells at least a contact distance wide: a circle is timed
//   against the circles of its own and the eight neighbouring cells. Circles
//   far larger than a cell (the walls) and circles outside the grid are
//   "loose": every circle in the grid is timed against them, first by a cheap
//   bound.
// It keeps nothing per pair, so its memory grows with the number of circles.
// Its positions are rounded along another path than the pass engines', so its
// results agree with theirs to rounding, not to the bit.
struct EventStep {
    // Runs one Step of dt on the table's slots and returns the number of
    // contacts taken; passCount counts one pass per instant with contacts and
    // one for the rest of the step, as the pass engines count theirs.
    int Step(SlotPairs pairs, double dt, std::uint64_t& passCount);

    // Slot k was marked. Inside a Step the change is taken at once (true: the
    // table need not flag anything); between Steps, the next Step finds every
    // change by comparing the circles with what it left.
    bool SlotMarked(int k);
    // What the engine kept is void: the next Step starts afresh.
    void Invalidate() { live = false; }
    // The table's slots were made afresh (Reset): no pair is consumed any
    // more, as in the pass engines' new entries.
    void Forget() {
        live = false;
        consumed_.clear();
    }
    // Between Steps, read only: whether the next Step passes over the pair of
    // slots a and b as consumed (neither circle changed since).
    bool PairConsumed(int a, int b) const;

    bool inStep = false;
    bool live = false;

    // Bytes held per slot by the engine's arrays (capacity included).
    std::size_t BytesPerSlot() const;

private:
    enum Kind : std::uint8_t { kNone, kContact, kCross, kRecheck };
    // A circle's pending events: its earliest contact or recheck found so
    // far, and its next cell crossing. The calendar holds the earlier of the two.
    // The contact is kept through a crossing, which only adds the new cells.
    struct Event {
        double due = std::numeric_limits<double>::infinity();  // of the contact or recheck
        double crossDue = std::numeric_limits<double>::infinity();
        std::int32_t partner = -1;         // kContact
        std::uint32_t partnerVersion = 0;  // kContact: the partner's version when timed
        Kind kind = kNone;                 // kContact, kRecheck or kNone
        std::int8_t dx = 0;                // the cell the crossing enters
        std::int8_t dy = 0;
    };
    // A circle's earliest event against the loose circles, kept while neither
    // it nor the loose set changes.
    struct LooseEvent {
        double due = 0.0;  // absolute within the Step; infinity: none
        std::int32_t partner = -1;
        std::uint32_t partnerVersion = 0;
        std::uint32_t ownVersion = 0;
        std::uint32_t epoch = 0;
        Kind kind = kNone;
        bool valid = false;
    };
    // A contact whose response changed neither circle: not taken again until
    // one of them changes, as the pass engines consume such a pair.
    struct Consumed {
        std::int32_t i, j;
        std::uint32_t vi, vj;
    };

    std::vector<Circle*>* slots_ = nullptr;
    double dt_ = 0.0;

    std::vector<Body> body_;             // per slot: its circle at its own instant
    std::vector<std::uint32_t> version_;  // per slot: changes so far
    std::vector<Event> event_;
    std::vector<LooseEvent> looseEvent_;
    std::vector<std::uint8_t> loose_;   // per slot: timed against every circle
    std::vector<std::int32_t> looseSlots_;
    std::uint32_t looseEpoch_ = 0;
    std::vector<std::uint8_t> wide_;    // per loose slot: its next timing scans every circle
    // What a Step left of a circle, to find what was written between Steps.
    struct Seen {
        const Circle* circle = nullptr;
        MotionState motion;
        double mass = 0.0;
        double radius = 0.0;
        bool fixed = false;
        bool active = false;
    };
    std::vector<Seen> seen_;  // per slot
    double cellRadius_ = 0.0;           // the largest radius the cells are sized for
    // Per cell: whether a circle in it can reach a loose circle. Kept while
    // no loose circle moves (the walls): a circle in any other cell is not
    // timed against them until it crosses into one.
    std::vector<std::uint8_t> nearLoose_;
    bool looseStill_ = false;
    std::uint32_t nearEpoch_ = 0;  // the loose set nearLoose_ was made for
    CellGrid grid_;
    EventCalendar calendar_;            // the events due within the Step
    std::size_t eventsLastStep_ = 0;    // to size the calendar's bins
    std::vector<std::uint8_t> later_;   // per slot: its event is due after the Step
    std::vector<std::int32_t> laterSlots_;
    std::vector<Consumed> consumed_;

    // The Step's work lists, kept with their capacity.
    std::vector<std::int32_t> popped_;
    std::vector<std::int32_t> changed_;
    std::vector<std::uint8_t> changedMark_;
    std::vector<std::uint16_t> crossedInStep_;  // per slot: cells crossed in this Step
    std::vector<std::int32_t> crossers_;        // the slots that crossed any
    std::vector<PairEntry> contacts_;
    // A timing's neighbours that may come first, by their bounds; past its
    // capacity they are timed at once.
    struct Candidate {
        double earliest;
        std::int32_t slot;
    };
    static constexpr int kMaxCandidates = 64;
    Candidate candidates_[kMaxCandidates];
    int candidateCount_ = 0;
    std::vector<std::int32_t> near_;  // a timing's neighbours, gathered from their cells
    // A timing's partners due at the very instant of its contact, which its
    // one event cannot name as well.
    struct Tie {
        double due;
        std::int32_t slot;
    };
    std::vector<Tie> ties_;
    std::vector<PairEntry*> contactList_;

    void Build(SlotPairs pairs);
    // Times again what was written between Steps; false when the grid must
    // be built afresh instead.
    bool FindChanges(SlotPairs pairs);
    void Remember(int k);
    bool Unchanged(int k) const;
    void Place(int k);
    void MakeLoose(int k);
    bool Fits(const Circle& c) const;
    void Schedule(int k, double now);
    // Moves circle k to t and mirrors it in its body.
    void Bring(int k, double t);
    Circle At(int m, double now) const;
    // The exact time of circles k (at now) and m, kept in `event` when
    // earlier than its own.
    void Time(int k, int m, double now, Event& event);
    // The bound first: a pair that may come first is a candidate.
    void Consider(int k, int m, double now, Event& event);
    // Times the candidates exactly, as long as they may come first.
    void TimeCandidates(int k, double now, Event& event);
    // Appends the circles of a cell (none beyond the grid) to near_.
    int Gather(int cell, int n);
    // Times circle k against near_'s first n circles.
    void ConsiderNear(int k, int n, double now, Event& event);
    // After a crossing: the cells that became neighbours, and the next crossing.
    void Crossed(int k, double now, int dx, int dy);
    // The next crossing of the cell at a column and row.
    void Cross(const Circle& self, int column, int row, double now, Event& event);
    void File(int k, const Event& event);
    // Brings the events of circle k's tied partners forward to its contact,
    // so that the contacts of that instant are taken together.
    void FileTies(int k, const Event& event);
    // Files the events left for later that fall due within this Step.
    void FileLater();
    void LooseFor(int k, const Circle& self, double now, double limit);
    // Merges circle k's event against the loose circles into `event`.
    void AgainstLoose(int k, const Circle& self, double now, Event& event);
    bool MayReachLoose(int cell);
    bool IsConsumed(int a, int b) const;
    void Finish(double end);
    void Grow(std::size_t n);
};
