#include "eventstep/EventStep.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "eventstep/CellCrossing.h"
#include "eventstep/ContactBound.h"
#include "resolver/Resolver.h"
#include "step/AdvanceCircle.h"
#include "step/ContactLine.h"
#include "step/PairTime.h"
#include "step/ResponseHook.h"
#include "step/RunPasses.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Circles larger than this are loose: the walls, with radii over 1,000, but
// not a ball of radius 90.
constexpr double kLooseRadius = 256.0;
// The grid's cells at most (24 bytes each); beyond, the cells grow instead.
constexpr double kMaxCells = 1024.0 * 1024;
// Events of a Step that are not contacts (cell crossings, rechecks, stale
// events) at most, per slot: a guard, like the pass cap, against a Step that
// cannot end. Ordinary steps take a few per slot.
constexpr std::uint64_t kMaxOtherEventsPerSlot = 1000;
// Cells a circle may cross in one Step before it is made loose: a ball far
// faster than the cells are small costs one event per cell otherwise.
constexpr std::uint16_t kMaxCrossingsPerStep = 64;

bool SameBits(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

}  // namespace

std::size_t EventStep::BytesPerSlot() const {
    return sizeof(Body) + sizeof(std::uint32_t) + sizeof(Event) + sizeof(LooseEvent) + 2 * sizeof(std::uint8_t) +
           sizeof(Seen) + sizeof(std::uint8_t) + 4 * sizeof(std::int32_t) /* grid */ +
           2 * sizeof(std::int32_t) /* loose list, work lists */ + EventCalendar::kBytesPerSlot +
           sizeof(std::uint16_t) /* crossings */ + sizeof(std::uint8_t) + sizeof(std::int32_t) /* due after the Step */;
}

void EventStep::Grow(std::size_t n) {
    // The grid's arrays are made afresh by Build, at the size of the others.
    grid_.Grow(std::max(n, body_.size()));
    if (body_.size() >= n) return;
    body_.resize(n);
    version_.resize(n, 0);
    event_.resize(n);
    looseEvent_.resize(n);
    loose_.resize(n, 0);
    wide_.resize(n, 0);
    seen_.resize(n);
    changedMark_.resize(n, 0);
    later_.resize(n, 0);
    crossedInStep_.resize(n, 0);
    grid_.Grow(n);
    calendar_.Grow(n);
}

bool EventStep::SlotMarked(int k) {
    if (!inStep || k < 0 || static_cast<std::size_t>(k) >= version_.size()) return false;
    ++version_[k];
    if (!changedMark_[k]) {
        changedMark_[k] = 1;
        changed_.push_back(k);
    }
    return true;
}

void EventStep::Remember(int k) {
    const Circle* c = (*slots_)[k];
    Seen& s = seen_[k];
    s.circle = c;
    if (c == nullptr) return;
    s.motion = c->motion;
    s.mass = c->mass;
    s.radius = c->radius;
    s.fixed = c->fixed;
    s.active = c->active;
}

bool EventStep::Unchanged(int k) const {
    const Circle* c = (*slots_)[k];
    const Seen& s = seen_[k];
    if (c != s.circle) return false;
    if (c == nullptr) return true;
    return SameBits(&c->motion, &s.motion, sizeof(MotionState)) && SameBits(&c->mass, &s.mass, sizeof(double)) &&
           SameBits(&c->radius, &s.radius, sizeof(double)) && c->fixed == s.fixed && c->active == s.active;
}

bool EventStep::Fits(const Circle& c) const { return c.radius <= cellRadius_ && c.radius <= kLooseRadius; }

void EventStep::MakeLoose(int k) {
    if (!loose_[k]) {
        loose_[k] = 1;
        looseSlots_.push_back(k);
        ++looseEpoch_;
    }
    wide_[k] = 1;
}

void EventStep::Place(int k) {
    const Circle* c = (*slots_)[k];
    const bool wasLoose = loose_[k] != 0;
    int cell = -1;
    if (c != nullptr && Fits(*c)) cell = grid_.CellAt(c->motion.pos.x, c->motion.pos.y);
    const bool isLoose = c != nullptr && cell < 0;
    // Still in its cell, as after most contacts.
    if (cell >= 0 && cell == grid_.cellOf[k] && !wasLoose) {
        wide_[k] = 0;
        return;
    }
    grid_.Remove(k);
    if (isLoose != wasLoose) {
        loose_[k] = isLoose;
        if (isLoose) {
            looseSlots_.push_back(k);
        } else {
            looseSlots_.erase(std::find(looseSlots_.begin(), looseSlots_.end(), k));
        }
        ++looseEpoch_;
    }
    // A circle newly loose, or changed while loose, times its pairs with
    // every circle: those in the grid time theirs with it only when they
    // change.
    wide_[k] = isLoose;
    if (cell >= 0) grid_.Insert(k, cell);
}

void EventStep::Build(SlotPairs pairs) {
    slots_ = &pairs.slots;
    const std::size_t n = pairs.slots.size();
    Grow(n);
    // What changed since the last Step frees its consumed pairs, as when
    // FindChanges finds it.
    for (std::size_t k = 0; k < n; ++k) {
        if (!Unchanged(static_cast<int>(k))) ++version_[k];
    }

    // Cells one contact distance wide for the largest circle that is not
    // loose, over the circles' centres and as much again on every side.
    double radius = 0.0;
    double xlo = kInfinity, xhi = -kInfinity, ylo = kInfinity, yhi = -kInfinity;
    for (const Circle* c : pairs.slots) {
        if (c == nullptr || !(c->radius <= kLooseRadius)) continue;
        const Vec2 p = c->motion.pos;
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        radius = std::max(radius, c->radius);
        xlo = std::min(xlo, p.x);
        xhi = std::max(xhi, p.x);
        ylo = std::min(ylo, p.y);
        yhi = std::max(yhi, p.y);
    }
    if (!(xlo <= xhi)) xlo = xhi = ylo = yhi = 0.0;
    cellRadius_ = radius;
    // A contact needs centres within r1 + r2 + 1; half a pixel more covers
    // rounding. Narrower cells hold fewer neighbours to bound per timing.
    double size = 2.0 * radius + 1.5;
    const double margin = std::max({256.0, xhi - xlo, yhi - ylo});
    const double x0 = xlo - margin;
    const double y0 = ylo - margin;
    const double width = xhi - xlo + 2 * margin;
    const double height = yhi - ylo + 2 * margin;
    const double cells = std::ceil(width / size) * std::ceil(height / size);
    if (cells > kMaxCells) size *= std::sqrt(cells / kMaxCells) * 1.01;
    grid_.Shape(x0, y0, size, static_cast<int>(std::ceil(width / size)), static_cast<int>(std::ceil(height / size)),
                body_.size());

    std::fill(loose_.begin(), loose_.end(), 0);
    looseSlots_.clear();
    ++looseEpoch_;
    // The calendar is empty: it was opened for this Step.
    for (const std::int32_t k : laterSlots_) later_[k] = 0;
    laterSlots_.clear();
    for (std::size_t k = 0; k < n; ++k) {
        body_[k].since = 0.0;
        event_[k] = Event();
        looseEvent_[k].valid = false;
        Place(static_cast<int>(k));
        // The grid's circles time their pairs with the loose ones.
        wide_[k] = 0;
    }
    // Every circle mirrored before any is timed: the bounds read the mirrors.
    for (std::size_t k = 0; k < n; ++k) {
        if (pairs.slots[k] != nullptr) Bring(static_cast<int>(k), 0.0);
    }
    for (std::size_t k = 0; k < n; ++k) Schedule(static_cast<int>(k), 0.0);
    for (std::size_t k = 0; k < n; ++k) Remember(static_cast<int>(k));
    // Slots past the end, left from a table of more slots before a Reset, are
    // forgotten: a circle added there later must be found new, even when it
    // is the same circle in the same state as before.
    for (std::size_t k = n; k < seen_.size(); ++k) seen_[k] = Seen();
    live = true;
}

bool EventStep::FindChanges(SlotPairs pairs) {
    slots_ = &pairs.slots;
    const std::size_t n = pairs.slots.size();
    Grow(n);
    changed_.clear();
    for (std::size_t k = 0; k < n; ++k) {
        if (Unchanged(static_cast<int>(k))) continue;
        ++version_[k];
        changed_.push_back(static_cast<std::int32_t>(k));
        const Circle* c = pairs.slots[k];
        // A circle larger than the cells were made for: new cells.
        if (c != nullptr && c->radius > cellRadius_ && c->radius <= kLooseRadius) return false;
    }
    if (changed_.size() > n / 2) return false;
    // A circle that left the grid and came back near it: a grid over it.
    const double reachX = grid_.nx * grid_.size;
    const double reachY = grid_.ny * grid_.size;
    for (const std::int32_t k : looseSlots_) {
        const Circle* c = pairs.slots[k];
        if (c == nullptr || !Fits(*c)) continue;
        const Vec2 p = c->motion.pos;
        if (p.x > grid_.x0 - reachX && p.x < grid_.x0 + 2 * reachX && p.y > grid_.y0 - reachY &&
            p.y < grid_.y0 + 2 * reachY)
            return false;
    }
    for (const std::int32_t k : changed_) {
        looseEvent_[k].valid = false;
        Place(k);
        if (pairs.slots[k] != nullptr) Bring(k, 0.0);
    }
    for (const std::int32_t k : changed_) {
        Schedule(k, 0.0);
        Remember(k);
    }
    changed_.clear();
    return true;
}

void EventStep::Bring(int k, double t) {
    Circle& c = *(*slots_)[k];
    Body& b = body_[k];
    if (c.active && t != b.since) AdvanceCircle(c, t - b.since);
    // Mirrored afresh at every call: a response may have changed the circle.
    b.pos = c.motion.pos;
    b.vel = c.active ? c.motion.vel : Vec2();
    b.acc = c.active ? c.motion.acc : Vec2();
    b.since = t;
    b.radius = c.radius;
}

Circle EventStep::At(int m, double now) const {
    Circle copy = *(*slots_)[m];
    if (copy.active && now != body_[m].since) AdvanceCircle(copy, now - body_[m].since);
    return copy;
}

bool EventStep::IsConsumed(int a, int b) const {
    const int i = std::max(a, b);
    const int j = std::min(a, b);
    for (const Consumed& c : consumed_) {
        if (c.i == i && c.j == j && c.vi == version_[i] && c.vj == version_[j]) return true;
    }
    return false;
}

bool EventStep::PairConsumed(int a, int b) const {
    if (slots_ == nullptr || a == b || a < 0 || b < 0) return false;
    const std::size_t n = std::min(slots_->size(), seen_.size());
    if (static_cast<std::size_t>(a) >= n || static_cast<std::size_t>(b) >= n) return false;
    return IsConsumed(a, b) && Unchanged(a) && Unchanged(b);
}

// Out of line: the bounds' loop stays small, and most bounds end there.
[[gnu::noinline]] void EventStep::Time(int k, int m, double now, Event& event) {
    if (!consumed_.empty() && IsConsumed(k, m)) return;
    const Circle& self = *(*slots_)[k];
    const Circle other = At(m, now);
    // The circle of the higher slot first, as the table's entries hold them.
    const double t = k > m ? PairTime(self, other) : PairTime(other, self);
    if (!(t >= 0)) return;
    const double due = now + t;
    if (due < event.due) {
        event.due = due;
        event.kind = kContact;
        event.partner = m;
        event.partnerVersion = version_[m];
    } else if (due == event.due && event.kind == kContact && m != event.partner) {
        ties_.push_back(Tie{due, m});
    }
}

inline void EventStep::Consider(int k, int m, double now, Event& event) {
    const double earliest = EarliestContact(body_[k], body_[m], now);
    const bool candidate = !(earliest == kInfinity || earliest > event.due);
    if (candidateCount_ < kMaxCandidates) {
        // Written either way, and counted only if a candidate: whether it is
        // one is a toss-up that a branch would often mispredict.
        candidates_[candidateCount_] = Candidate{earliest, m};
        candidateCount_ += candidate;
    } else if (candidate) {
        Time(k, m, now, event);
    }
}

void EventStep::TimeCandidates(int k, double now, Event& event) {
    // Nearest bound first: once one is timed, the others' bounds mostly
    // fall after it and need no exact time, which costs divisions and a
    // square root in extended precision.
    while (candidateCount_ > 0) {
        int nearest = 0;
        for (int c = 1; c < candidateCount_; ++c) {
            if (candidates_[c].earliest < candidates_[nearest].earliest) nearest = c;
        }
        const Candidate candidate = candidates_[nearest];
        candidates_[nearest] = candidates_[--candidateCount_];
        // A NaN bound is timed, as the exact time decides it.
        if (candidate.earliest > event.due) continue;
        Time(k, candidate.slot, now, event);
    }
}

int EventStep::Gather(int cell, int n) {
    return cell < 0 ? n : grid_.Gather(cell, near_.data(), n);
}

void EventStep::ConsiderNear(int k, int n, double now, Event& event) {
    for (int i = 0; i < n; ++i) Consider(k, near_[i], now, event);
}

void EventStep::Cross(const Circle& self, int column, int row, double now, Event& event) {
    event.crossDue = kInfinity;
    if (!self.active) return;
    const MotionState& m = self.motion;
    const double left = grid_.x0 + column * grid_.size;
    const double top = grid_.y0 + row * grid_.size;
    const Crossing x = LeaveInterval(m.pos.x, m.vel.x, m.acc.x, left, left + grid_.size);
    const Crossing y = LeaveInterval(m.pos.y, m.vel.y, m.acc.y, top, top + grid_.size);
    if (x.side != 0 && now + x.time < event.crossDue) {
        event.crossDue = now + x.time;
        event.dx = static_cast<std::int8_t>(x.side);
        event.dy = 0;
    }
    if (y.side != 0 && now + y.time < event.crossDue) {
        event.crossDue = now + y.time;
        event.dx = 0;
        event.dy = static_cast<std::int8_t>(y.side);
    }
}

void EventStep::File(int k, const Event& event) {
    event_[k] = event;
    const double due = std::min(event.due, event.crossDue);
    if (due <= dt_) {
        calendar_.Set(k, due);
        later_[k] = 0;
        return;
    }
    calendar_.Remove(k);
    // Due after this Step (about half of all): kept out of the calendar,
    // which holds only what may come up in this Step.
    const bool pending = due < kInfinity;
    if (pending && !later_[k]) laterSlots_.push_back(k);
    later_[k] = pending;
}

void EventStep::Crossed(int k, double now, int dx, int dy) {
    Event event = event_[k];
    // A contact whose partner changed since is void, and with it what the
    // old cells' scan ruled out: all is timed again.
    if (event.kind == kContact && version_[event.partner] != event.partnerVersion) {
        Schedule(k, now);
        return;
    }
    Bring(k, now);
    const Circle& self = *(*slots_)[k];
    const int cell = grid_.cellOf[k];
    // Once: a division each time costs as much as a bound.
    const int column = grid_.Column(cell);
    const int row = grid_.Row(cell);
    // The row or column of three cells ahead of the one entered.
    near_.resize(grid_.GatherRoom(3));
    int n = 0;
    for (int side = -1; side <= 1; ++side) {
        n = Gather(dx != 0 ? grid_.At(column + dx, row + side) : grid_.At(column + side, row + dy), n);
    }
    ConsiderNear(k, n, now, event);
    TimeCandidates(k, now, event);
    Cross(self, column, row, now, event);
    if (MayReachLoose(cell)) AgainstLoose(k, self, now, event);
    File(k, event);
    if (!ties_.empty()) FileTies(k, event);
}

void EventStep::LooseFor(int k, const Circle& self, double now, double limit) {
    LooseEvent e;
    e.due = kInfinity;
    // Far partners get a recheck when their bound runs out rather than an
    // exact time, a quartic for a ball under acceleration against a wall:
    // so do those whose bound falls after the circle's next event (`limit`),
    // which times the circle again first.
    const double window = 2.0 * dt_;
    for (const std::int32_t m : looseSlots_) {
        const Circle* stored = (*slots_)[m];
        if (m == k || stored == nullptr) continue;
        if (!consumed_.empty() && IsConsumed(k, m)) continue;
        const Circle other = At(m, now);
        const double bound = ContactBound(self, other);
        if (now + bound > e.due) continue;  // after a partner already found
        if (bound > window || now + bound > limit) {
            e.due = now + bound;
            e.kind = kRecheck;
            e.partner = -1;
            continue;
        }
        const double t = k > m ? PairTime(self, other) : PairTime(other, self);
        if (!(t >= 0)) continue;
        if (now + t < e.due) {
            e.due = now + t;
            e.kind = kContact;
            e.partner = m;
            e.partnerVersion = version_[m];
        }
    }
    e.ownVersion = version_[k];
    e.epoch = looseEpoch_;
    e.valid = true;
    looseEvent_[k] = e;
}

bool EventStep::MayReachLoose(int cell) {
    if (looseSlots_.empty()) return false;
    if (nearEpoch_ != looseEpoch_ || nearLoose_.size() != grid_.cells.size()) {
        nearEpoch_ = looseEpoch_;
        looseStill_ = true;
        for (const std::int32_t m : looseSlots_) {
            const Circle* c = (*slots_)[m];
            if (c != nullptr && c->active &&
                !(c->motion.vel.x == 0 && c->motion.vel.y == 0 && c->motion.acc.x == 0 && c->motion.acc.y == 0))
                looseStill_ = false;
        }
        nearLoose_.assign(grid_.cells.size(), 0);
        if (looseStill_) {
            const double halfDiagonal = grid_.size * 0.7071067811865476;
            for (std::size_t n = 0; n < nearLoose_.size(); ++n) {
                const int cell = static_cast<int>(n);
                const Vec2 centre(grid_.Left(cell) + grid_.size * 0.5, grid_.Top(cell) + grid_.size * 0.5);
                for (const std::int32_t m : looseSlots_) {
                    const Circle* c = (*slots_)[m];
                    if (c == nullptr) continue;
                    // Some point of the cell within a contact distance of it.
                    const double reach = c->radius + cellRadius_ + 2.0 + halfDiagonal;
                    if (!(Length(centre - c->motion.pos) > reach)) nearLoose_[n] = 1;
                }
            }
        }
    }
    return !looseStill_ || nearLoose_[cell] != 0;
}

void EventStep::AgainstLoose(int k, const Circle& self, double now, Event& event) {
    const LooseEvent& kept = looseEvent_[k];
    const bool current = kept.valid && kept.ownVersion == version_[k] && kept.epoch == looseEpoch_ &&
                         (kept.kind != kContact || version_[kept.partner] == kept.partnerVersion);
    if (!current) LooseFor(k, self, now, std::min(event.due, event.crossDue));
    const LooseEvent& e = looseEvent_[k];
    if (e.kind != kNone && e.due < event.due) {
        event.due = e.due;
        event.kind = e.kind;
        event.partner = e.partner;
        event.partnerVersion = e.partnerVersion;
    }
}

void EventStep::Schedule(int k, double now) {
    const Circle* c = (*slots_)[k];
    if (c == nullptr) {
        File(k, Event());
        return;
    }
    Bring(k, now);
    const Circle& self = *c;
    Event event;
    event.due = kInfinity;
    event.crossDue = kInfinity;
    if (!loose_[k]) {
        const int cell = grid_.cellOf[k];
        const int column = grid_.Column(cell);
        const int row = grid_.Row(cell);
        near_.resize(grid_.GatherRoom(9));
        // Its own cell first, and itself out of it.
        int n = grid_.Gather(cell, near_.data(), 0);
        const int place = grid_.placeOf[k];
        const int own =
            place >= 0 ? place : static_cast<int>(std::find(near_.begin(), near_.begin() + n, k) - near_.begin());
        near_[own] = near_[--n];
        // Unrolled: a loop's branches cost more than the copies.
        static constexpr int kAround[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
#pragma GCC unroll 8
        for (const auto& d : kAround) n = Gather(grid_.At(column + d[0], row + d[1]), n);
        ConsiderNear(k, n, now, event);
        TimeCandidates(k, now, event);
        Cross(self, column, row, now, event);
        if (MayReachLoose(cell)) AgainstLoose(k, self, now, event);
    } else if (wide_[k]) {
        const int n = static_cast<int>(slots_->size());
        for (int m = 0; m < n; ++m) {
            if (m != k && (*slots_)[m] != nullptr) Consider(k, m, now, event);
        }
        TimeCandidates(k, now, event);
    } else {
        for (const std::int32_t m : looseSlots_) {
            if (m != k && (*slots_)[m] != nullptr) Consider(k, m, now, event);
        }
        TimeCandidates(k, now, event);
    }
    File(k, event);
    if (!ties_.empty()) FileTies(k, event);
}

void EventStep::FileTies(int k, const Event& event) {
    // Emptied here, for the next timing to fill.
    for (const Tie& tie : ties_) {
        if (event.kind != kContact || tie.due != event.due || tie.slot == event.partner) continue;
        // A partner whose own event comes first, or then, times its pairs
        // again before this contact.
        Event& other = event_[tie.slot];
        if (!(other.due > tie.due)) continue;
        other.due = tie.due;
        other.kind = kContact;
        other.partner = k;
        other.partnerVersion = version_[k];
        File(tie.slot, other);
    }
    ties_.clear();
}

void EventStep::FileLater() {
    std::size_t kept = 0;
    for (const std::int32_t k : laterSlots_) {
        if (!later_[k]) continue;  // filed for this Step since, or void
        const double due = std::min(event_[k].due, event_[k].crossDue);
        if (due <= dt_) {
            calendar_.Set(k, due);
            later_[k] = 0;
        } else {
            laterSlots_[kept++] = k;
        }
    }
    laterSlots_.resize(kept);
}

void EventStep::Finish(double end) {
    const std::size_t n = slots_->size();
    for (std::size_t k = 0; k < n; ++k) {
        if ((*slots_)[k] != nullptr) Bring(static_cast<int>(k), end);
        body_[k].since = 0.0;
        looseEvent_[k].due = looseEvent_[k].due - end;
        event_[k].due = event_[k].due - end;
        event_[k].crossDue = event_[k].crossDue - end;
        Remember(static_cast<int>(k));
    }
    for (const std::int32_t k : crossers_) crossedInStep_[k] = 0;
    crossers_.clear();
    // Consumed pairs whose circles changed since are free again.
    consumed_.erase(std::remove_if(consumed_.begin(), consumed_.end(),
                                   [this](const Consumed& c) {
                                       return c.vi != version_[c.i] || c.vj != version_[c.j];
                                   }),
                    consumed_.end());
}

int EventStep::Step(SlotPairs pairs, double dt, std::uint64_t& passCount) {
    if (!(dt > 0)) return 0;
    slots_ = &pairs.slots;
    dt_ = dt;
    const std::size_t n = pairs.slots.size();
    calendar_.Open(dt, std::max(n, eventsLastStep_), n);
    if (!live || !FindChanges(pairs)) Build(pairs);
    FileLater();
    inStep = true;
    changed_.clear();

    const double tooShort = dt * PassLimits::kStalledFraction;
    std::uint64_t otherEventsLeft = kMaxOtherEventsPerSlot * (n + 1);
    int count = 0;
    int stalledPasses = 0;
    std::int64_t passesLeft = PassLimits::kMaxPasses;
    double last = 0.0;
    bool cut = false;  // the rest of the Step is taken without contacts

    std::size_t events = 0;
    while (!calendar_.Empty() && calendar_.TopDue() <= dt) {
        const double t = calendar_.TopDue();
        popped_.clear();
        while (!calendar_.Empty() && calendar_.TopDue() == t) {
            popped_.push_back(calendar_.TopSlot());
            calendar_.Remove(calendar_.TopSlot());
        }
        events += popped_.size();
        contacts_.clear();
        for (const std::int32_t k : popped_) {
            const Event& e = event_[k];
            if (e.crossDue < e.due) {
                Bring(k, t);
                const int cell = grid_.Beside(grid_.cellOf[k], e.dx, e.dy);
                if (crossedInStep_[k] == 0) crossers_.push_back(k);
                if (cell >= 0 && ++crossedInStep_[k] <= kMaxCrossingsPerStep) {
                    grid_.Insert(k, cell);
                } else {
                    // Out of the grid, or through cells faster than they are
                    // worth: loose, timed against every circle.
                    grid_.Remove(k);
                    MakeLoose(k);
                }
            } else if (e.kind == kContact) {
                const int p = e.partner;
                if ((*slots_)[p] != nullptr && version_[p] == e.partnerVersion && !IsConsumed(k, p)) {
                    const std::int32_t i = std::max<std::int32_t>(k, p);
                    const std::int32_t j = std::min<std::int32_t>(k, p);
                    const bool listed = std::any_of(contacts_.begin(), contacts_.end(),
                                                    [i, j](const PairEntry& c) { return c.i == i && c.j == j; });
                    if (!listed) contacts_.push_back(PairEntry{0.0, i, j, false});
                    continue;
                }
            } else if (e.kind == kRecheck) {
                looseEvent_[k].valid = false;
            }
            if (otherEventsLeft-- == 0) cut = true;
        }
        if (cut) {
            ++passCount;
            break;
        }

        if (!contacts_.empty()) {
            ++passCount;
            if (stalledPasses >= PassLimits::kMaxStalledPasses || --passesLeft < 0) {
                cut = true;
                break;
            }
            // Of one instant, in the order of the table's entries.
            std::sort(contacts_.begin(), contacts_.end(),
                      [](const PairEntry& a, const PairEntry& b) { return a.i != b.i ? a.i < b.i : a.j < b.j; });
            const double passTime = t - last;
            contactList_.clear();
            for (PairEntry& c : contacts_) {
                c.time = passTime;
                contactList_.push_back(&c);
            }
            if (contactObserver != nullptr) contactObserver(contactList_, passTime);
            count += static_cast<int>(contacts_.size());
            // The warning of a crowded Step goes out with the line it follows.
            PrintContactLine(contactList_, passTime, count > 100 ? "Too many collisions to handle.\n" : nullptr);
            stalledPasses = passTime == 0 || passTime < tooShort ? stalledPasses + 1 : 0;
            last = t;

            if (responseHook == ResolveCollision) {
                for (const PairEntry& c : contacts_) {
                    Bring(c.i, t);
                    Bring(c.j, t);
                }
            } else {
                // Another hook may read or change any circle: all are brought
                // to the instant, as the pass engines have them.
                for (std::size_t k = 0; k < n; ++k) {
                    if ((*slots_)[k] != nullptr) Bring(static_cast<int>(k), t);
                }
            }
            changed_.clear();
            for (const PairEntry& c : contacts_) {
                if (responseHook != nullptr) responseHook(*(*slots_)[c.i], *(*slots_)[c.j]);
                if (!changedMark_[c.i] && !changedMark_[c.j]) {
                    consumed_.push_back(Consumed{c.i, c.j, version_[c.i], version_[c.j]});
                }
            }
            for (const std::int32_t k : changed_) {
                looseEvent_[k].valid = false;
                // The response may have moved it (an overlap corrected) or
                // resized it; its mirror, brought to the instant before the
                // response, tells. All are mirrored before any is timed again.
                const Circle* c = (*slots_)[k];
                if (c == nullptr || !(c->motion.pos.x == body_[k].pos.x && c->motion.pos.y == body_[k].pos.y &&
                                      c->radius == body_[k].radius && body_[k].since == t)) {
                    Place(k);
                }
                if (c != nullptr) Bring(k, t);
            }
            for (const std::int32_t k : changed_) Schedule(k, t);
        }
        for (const std::int32_t k : popped_) {
            if (changedMark_[k]) continue;  // timed again as a changed circle
            const Event& e = event_[k];
            if (e.crossDue < e.due && !loose_[k]) {
                Crossed(k, t, e.dx, e.dy);
            } else {
                Schedule(k, t);
            }
        }
        for (const std::int32_t k : changed_) changedMark_[k] = 0;
        changed_.clear();
    }

    // The pass that takes the rest of the Step without contacts.
    if (!cut && last < dt) {
        ++passCount;
        if (count > 100) std::printf("Too many collisions to handle.\n");
    }
    Finish(dt);
    eventsLastStep_ = events;
    inStep = false;
    // What a cut Step dropped, or what an endless one left, is timed afresh.
    if (cut || !std::isfinite(dt)) live = false;
    return count;
}
