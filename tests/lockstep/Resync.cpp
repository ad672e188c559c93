#include "lockstep/Resync.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <deque>
#include <vector>

#include "lockstep/Lockstep.h"
#include "resolver/Resolver.h"
#include "step/AdvanceCircle.h"
#include "step/ContactLine.h"
#include "step/ResponseHook.h"

namespace {

struct Contact {
    double time;  // from the start of the Step
    int i, j;
};

// The contacts of a Step with their exact times from the start of the Step
// (the engines give each pass's time from the previous one's).
std::vector<Contact>* recording = nullptr;
double recordedAt = 0.0;

void Record(const std::vector<PairEntry*>& list, double t) {
    if (recording == nullptr) return;
    recordedAt += t;
    for (const PairEntry* e : list) recording->push_back(Contact{recordedAt, e->i, e->j});
}

CapturedStep Recorded(CollTable& table, double dt, std::vector<Contact>& contacts, HookCalls hookCalls) {
    recording = &contacts;
    recordedAt = 0.0;
    const ContactObserver saved = contactObserver;
    contactObserver = Record;
    CapturedStep step = CaptureStep(table, dt, hookCalls);
    contactObserver = saved;
    recording = nullptr;
    return step;
}

std::string Number(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", x);
    return text;
}

// The tolerances of one Step.
struct Tolerances {
    double time, position, velocity;
};

// The magnitudes a Step's values pass through, for the relative tolerances:
// the largest distance from the origin a circle's edge reaches (with one
// pixel, the unit of the response's overlap correction and of the clearance
// under acceleration) and the largest speed, at the start of the Step or at
// its end in either engine. Values that are not finite are left out: they
// are compared on their own.
struct Magnitudes {
    double reach = 1.0;  // pixels
    double speed = 0.0;  // pixels per second
    double accel = 0.0;  // pixels per second squared

    void Add(const Circle& c, double dt) {
        const MotionState& m = c.motion;
        const double r = Length(m.pos) + std::fabs(c.radius) + 1.0;
        const double v = Length(m.vel) + Length(m.acc) * dt;
        if (std::isfinite(r)) reach = std::fmax(reach, r);
        if (std::isfinite(v)) speed = std::fmax(speed, v);
        const double a = Length(m.acc);
        if (std::isfinite(a)) accel = std::fmax(accel, a);
    }
};

// Contacts match one for one, in order but for ties within rounding: each
// contact of one list is found in the other, unmatched, with the same pair
// and a time within the tolerance.
// A contact at the very end of the Step, within the tolerance, may fall in
// the next Step of the other engine: it is left out, with its circles.
// `unmatched` receives the first contact without a match, when there is one;
// `widest` the largest gap between the times of two matched contacts.
std::string CompareContacts(const std::vector<Contact>& a, const std::vector<Contact>& b, double dt,
                            double tolerance, std::vector<int>& leftOut, ResyncSummary& summary,
                            const Contact*& unmatched, double& widest) {
    unmatched = nullptr;
    widest = 0.0;
    std::vector<bool> used(b.size(), false);
    for (std::size_t p = 0; p < a.size(); ++p) {
        bool found = false;
        for (std::size_t q = 0; q < b.size() && !found; ++q) {
            if (used[q] || b[q].i != a[p].i || b[q].j != a[p].j) continue;
            const double gap = std::fabs(a[p].time - b[q].time);
            if (!(gap <= tolerance)) continue;
            used[q] = true;
            found = true;
            summary.worstTime = std::fmax(summary.worstTime, gap);
            widest = std::fmax(widest, gap);
            if (tolerance > 0) summary.worstRatio = std::fmax(summary.worstRatio, gap / tolerance);
        }
        if (!found && a[p].time >= dt - tolerance) {
            leftOut.insert(leftOut.end(), {a[p].i, a[p].j});
            continue;
        }
        if (!found) {
            unmatched = &a[p];
            return "contact " + std::to_string(p) + " (" + std::to_string(a[p].i) + "," + std::to_string(a[p].j) +
                   ") at " + Number(a[p].time) + " s has no match";
        }
    }
    for (std::size_t q = 0; q < b.size(); ++q) {
        if (used[q]) continue;
        if (!(b[q].time >= dt - tolerance)) {
            unmatched = &b[q];
            return "the reference's contact (" + std::to_string(b[q].i) + "," + std::to_string(b[q].j) + ") at " +
                   Number(b[q].time) + " s has no match";
        }
        leftOut.insert(leftOut.end(), {b[q].i, b[q].j});
    }
    return "";
}

double Gap(const Vec2& a, const Vec2& b) {
    const double d = Length(a - b);
    // Both NaN in the same component is agreement.
    if (std::isnan(d) && std::isnan(a.x + a.y) && std::isnan(b.x + b.y)) return 0.0;
    return d;
}

// Whether a contact of `list` is a root of the time solver at which the
// circles do not touch, or a graze: the first contact of both its circles
// in the Step, so that they are where their motion at the start puts them,
// and farther from touching than the pixel of clearance kept under
// acceleration and the tolerance, or passing by without closing speed.
bool Phantom(const std::vector<Contact>& list, const Contact& contact, const std::deque<Circle>& starts,
             double tolerance, double grazeSpeed) {
    for (const Contact& c : list) {
        if (&c == &contact) break;
        if (c.i == contact.i || c.j == contact.i || c.i == contact.j || c.j == contact.j) return false;
    }
    Circle a = starts[contact.i];
    Circle b = starts[contact.j];
    if (a.active) AdvanceCircle(a, contact.time);
    if (b.active) AdvanceCircle(b, contact.time);
    const Vec2 apart = a.motion.pos - b.motion.pos;
    const double gap = Length(apart) - (a.radius + b.radius);
    if (std::fabs(gap) > 1.0 + tolerance) return true;
    // A graze: the pair passes at touching or at the clearance distance with
    // no closing speed, a double root of its distance, which rounding and the
    // instant the pair is solved from make or unmake.
    const bool atEdge = std::fabs(gap) <= tolerance || std::fabs(gap - 1.0) <= tolerance;
    const Vec2 va = a.active ? a.motion.vel : Vec2();
    const Vec2 vb = b.active ? b.motion.vel : Vec2();
    const double distance = Length(apart);
    const double closing = distance > 0 ? std::fabs(Dot(va - vb, apart)) / distance : 0.0;
    return atEdge && closing <= grazeSpeed;
}

// Whether another contact of `list` shares a circle with `contact` and comes
// at the same instant within the tolerance: a tie, which one engine may take
// as one pass and the other as two. That contact may be of the same pair: a
// pair just responded to still touches, and whether the solver then finds
// a root a rounding error after the response is decided by the last bits
// of the distance the response left.
bool SplitTie(const std::vector<Contact>& list, const Contact& contact, double tolerance) {
    for (const Contact& c : list) {
        if (&c == &contact) continue;
        const bool shared = c.i == contact.i || c.j == contact.i || c.i == contact.j || c.j == contact.j;
        if (shared && std::fabs(c.time - contact.time) <= tolerance) return true;
    }
    return false;
}

// What the response prints when it finds the pair overlapping, and moves a
// free circle away from a fixed one to a pixel of clearance.
constexpr const char* kOverlapMessage = "Correcting overlap.";

int Count(const std::string& text, const std::string& what) {
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

template <class T, class Drop>
int DropIf(std::vector<T>& list, Drop drop) {
    const std::size_t before = list.size();
    list.erase(std::remove_if(list.begin(), list.end(), drop), list.end());
    return static_cast<int>(before - list.size());
}

}  // namespace

// With a relative tolerance, every tolerance also grows with the Step's
// magnitudes (Magnitudes: the reach P and the speed V). Both engines compute
// every value of the Step from the same states, each operation rounding to
// half a unit in the last place of its result; they differ in how they group
// the operations (the event engine moves a circle from its last event in one
// closed-form move, the pass engines in one move per pass), so their values
// part by some units in the last place of the largest magnitudes they pass
// through, amplified by the conditioning of what is solved. Hence:
// - a position: relative * (P + V * dt), the largest coordinate and the
//   largest displacement of the Step;
// - a velocity: relative * V, and relative * 2A * P / V: a contact taken
//   later or earlier by the time below (its simple-root share) leaves the
//   velocities of a pair under relative acceleration (at most 2A) that much
//   apart;
// - a contact time: relative * P / V, the time a position error of
//   relative * P takes to close at the top speed, and sqrt(relative) * dt: a
//   pair that meets with little closing speed (a graze, or a pair that meets
//   again right after a response, under acceleration) meets at a double root
//   of its distance, which an error e in the distance moves by sqrt(e).
// A fixed tolerance in seconds or pixels would be far too loose for a Step
// of 2^-40 s and far too tight for positions of 2^39 pixels.
//
// With skipUndecided, these kinds of Step are not compared, as no tolerance
// can hold them:
// - a contact of a pair that overlaps as the Step starts (a circle placed
//   across or inside another). For such a pair the time solver's answer
//   depends on the instant it is solved from: the quartic has roots where
//   the circles part as well as where they meet, and which one it gives
//   flips between instants a microsecond apart. The pass engines solve a
//   pair when its circles change; the event engine solves it again at other
//   instants (cell crossings, rechecks), by design, as it keeps no time per
//   pair.
// - a Step where the engines' responses correct a different number of
//   overlaps. A contact without relative acceleration is taken at touching
//   distance, and whether the response then finds the pair overlapping is
//   decided by the last bit of the distance; when it does, a free circle is
//   moved a whole pixel away from a fixed one, and the rest of the Step
//   follows from there.
// - a Step where a contact without a match ties with another contact of
//   one of its circles (SplitTie). The pass engines take contacts whose
//   times are equal to the bit in one pass, each response seeing the one
//   before; the event engine times each circle from the instant it last
//   changed, so the same tie can come apart by a unit in the last place,
//   and then the first response turns the circle away before the second
//   contact. Ties of that kind come from circles placed on one another.
//   The other contact may be of the same pair: right after its response a
//   pair still touches, and whether the solver finds it touching again a
//   rounding error later (a circle pressed on a fixed one by its
//   acceleration) is decided by the last bits the response left.
// - a Step where a contact without a match is a phantom: a root the time
//   solver gives where the circles do not touch (Phantom). Extreme speeds
//   against a slight acceleration make the quartic ill-conditioned enough
//   for that; the pass engines solve every pair, while the event engine
//   rules out by bounds (true lower bounds on the time) the pairs that are
//   far apart, and solves the rest from other instants. Or a graze: the
//   pair passes at touching or at the clearance distance without closing
//   speed, a double root that one engine finds and the other, solving
//   from another instant, misses by a rounding error.
// - a Step where two contacts match only as a double root: their times are
//   further apart than a simple root's rounding allows (a pair meeting again
//   right after its response, with little closing speed, as when a ball is
//   pressed by its acceleration on circles placed on one another). Such a
//   contact's instant is uncertain by the square root of the rounding, and
//   under acceleration the velocities it leaves differ by that much times
//   the acceleration, beyond what any tolerance on the states can hold.
void ResyncStep(CollTable& table, double dt, StepEngine reference, ResyncSummary& summary,
                const ResyncTolerance& tolerance, HookCalls hookCalls) {
    if (!summary.difference.empty()) return;
    const double span = dt > 0 ? dt : 0.0;  // a Step of no time or less does nothing
    const std::size_t n = table.slots.size();
    std::deque<Circle> copies;
    CollTable other;
    other.engine = reference;
    other.Reset(static_cast<unsigned>(n));
    // The circles fill the first slots; empty slots after them stay empty.
    std::size_t used = 0;
    while (used < n && table.slots[used] != nullptr) ++used;
    Magnitudes magnitudes;
    for (std::size_t k = 0; k < n; ++k) {
        const Circle* c = table.slots[k];
        if ((c == nullptr) != (k >= used)) {
            summary.difference = "slot " + std::to_string(k) + " is empty, and a later one is not";
            return;
        }
        if (c == nullptr) continue;
        copies.push_back(*c);
        Circle& copy = copies.back();
        copy.owner = nullptr;
        // Added active, so that it takes the next slot, not an inactive one's;
        // made inactive once all are in, so that no later copy takes its slot.
        copy.active = true;
        other.AddCircle(&copy);
        magnitudes.Add(*c, span);
    }
    for (std::size_t k = 0; k < used; ++k) copies[k].active = table.slots[k]->active;
    const std::deque<Circle> starts = copies;

    // The pairs overlapping as the Step starts, beyond touching.
    std::vector<std::pair<int, int>> overlapping;
    if (tolerance.skipUndecided) {
        for (std::size_t i = 0; i < used; ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                const Circle& a = copies[i];
                const Circle& b = copies[j];
                if (Length(a.motion.pos - b.motion.pos) < a.radius + b.radius) {
                    overlapping.emplace_back(static_cast<int>(i), static_cast<int>(j));
                }
            }
        }
    }

    // A contact whose response notified neither circle is consumed: its pair
    // is not taken again until one of them changes. A fresh table cannot
    // know what the table consumed in earlier Steps, and takes such a pair
    // again (at once, if the circles still overlap on their way in).
    std::vector<std::pair<int, int>> consumed;
    for (std::size_t i = 0; i < used; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (table.PairConsumed(static_cast<int>(i), static_cast<int>(j))) {
                consumed.emplace_back(static_cast<int>(i), static_cast<int>(j));
            }
        }
    }

    const ResponseHook hook = responseHook;
    std::vector<Contact> myContacts, theirContacts;
    CapturedStep mine = Recorded(table, dt, myContacts, hookCalls);
    CapturedStep theirs = Recorded(other, dt, theirContacts, hookCalls);
    ++summary.steps;
    summary.contacts += mine.result;

    // Contacts of pairs consumed before are left out of both lists. Taking
    // one again changes no circle under the response (only two fixed
    // circles' contacts are consumed) or without a hook, so the states still
    // compare; under another hook, which may change any circle, the Step is
    // not compared at all.
    const auto consumable = [&](int i, int j) {
        return std::find(consumed.begin(), consumed.end(), std::make_pair(i, j)) != consumed.end();
    };
    const int myDropped = DropIf(myContacts, [&](const Contact& c) { return consumable(c.i, c.j); });
    const int theirDropped = DropIf(theirContacts, [&](const Contact& c) { return consumable(c.i, c.j); });
    if ((myDropped > 0 || theirDropped > 0) && hook != nullptr && hook != ResolveCollision) {
        ++summary.uncompared;
        return;
    }
    if (tolerance.skipUndecided) {
        const auto started = [&](const Contact& c) {
            return std::find(overlapping.begin(), overlapping.end(), std::make_pair(c.i, c.j)) != overlapping.end();
        };
        if (std::any_of(myContacts.begin(), myContacts.end(), started) ||
            std::any_of(theirContacts.begin(), theirContacts.end(), started) ||
            Count(mine.output, kOverlapMessage) != Count(theirs.output, kOverlapMessage)) {
            ++summary.uncompared;
            return;
        }
    }
    const auto consumableCall = [&](const std::pair<int, int>& c) { return consumable(c.first, c.second); };
    DropIf(mine.hookCalls, consumableCall);
    DropIf(theirs.hookCalls, consumableCall);

    Tolerances allowed{tolerance.time, tolerance.position, tolerance.velocity};
    if (tolerance.relative > 0) {
        for (std::size_t k = 0; k < used; ++k) {
            magnitudes.Add(*table.slots[k], span);
            magnitudes.Add(copies[k], span);
        }
        const double r = tolerance.relative;
        const double P = magnitudes.reach;
        const double V = magnitudes.speed;
        allowed.position += r * (P + V * span);
        allowed.velocity += r * V + (V > 0 ? r * 2.0 * magnitudes.accel * P / V : 0.0);
        allowed.time += std::sqrt(r) * span + (V > 0 ? r * P / V : 0.0);
    }
    // The allowance for contact times without the double root's share.
    const double simpleRootTime =
        tolerance.time + (tolerance.relative > 0 && magnitudes.speed > 0
                              ? tolerance.relative * magnitudes.reach / magnitudes.speed
                              : 0.0);

    std::vector<int> leftOut;
    const Contact* unmatched = nullptr;
    double widest = 0.0;
    std::string difference =
        CompareContacts(myContacts, theirContacts, dt, allowed.time, leftOut, summary, unmatched, widest);
    if (difference.empty() && tolerance.skipUndecided && widest > simpleRootTime) {
        ++summary.uncompared;
        return;
    }
    if (unmatched != nullptr && tolerance.skipUndecided) {
        const bool mineUnmatched = unmatched >= myContacts.data() && unmatched < myContacts.data() + myContacts.size();
        // The closing speed a double root's displacement by rounding leaves:
        // sqrt(relative) of the Step's speeds, as for the times.
        const double grazeSpeed = std::sqrt(tolerance.relative) * (magnitudes.speed + 1.0);
        if (Phantom(mineUnmatched ? myContacts : theirContacts, *unmatched, starts, allowed.position, grazeSpeed) ||
            SplitTie(myContacts, *unmatched, allowed.time) || SplitTie(theirContacts, *unmatched, allowed.time)) {
            ++summary.uncompared;
            return;
        }
    }
    if (difference.empty() && leftOut.empty()) {
        if (mine.result - myDropped != theirs.result - theirDropped) {
            difference = "result " + std::to_string(mine.result) + " against " + std::to_string(theirs.result);
        }
        std::vector<std::pair<int, int>> a = mine.hookCalls, b = theirs.hookCalls;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        if (difference.empty() && a != b) difference = "the hook's calls";
    }
    for (std::size_t k = 0; k < used && difference.empty(); ++k) {
        if (std::find(leftOut.begin(), leftOut.end(), static_cast<int>(k)) != leftOut.end()) continue;
        const MotionState& p = table.slots[k]->motion;
        const MotionState& q = copies[k].motion;
        const double pos = Gap(p.pos, q.pos);
        const double vel = Gap(p.vel, q.vel);
        summary.worstPosition = std::fmax(summary.worstPosition, pos);
        summary.worstVelocity = std::fmax(summary.worstVelocity, vel);
        if (allowed.position > 0) summary.worstRatio = std::fmax(summary.worstRatio, pos / allowed.position);
        if (allowed.velocity > 0) summary.worstRatio = std::fmax(summary.worstRatio, vel / allowed.velocity);
        if (!(pos <= allowed.position) || !(vel <= allowed.velocity)) {
            difference = "slot " + std::to_string(k) + ": position " + Number(pos) + " px, velocity " + Number(vel) +
                         " px/s apart (allowed " + Number(allowed.position) + ", " + Number(allowed.velocity) + ")";
        }
    }
    if (!difference.empty()) {
        summary.difference = "step " + std::to_string(summary.steps - 1) + ": " + difference + "\nevent engine:\n" +
                             mine.output + "reference:\n" + theirs.output;
    }
}

std::string Describe(const ResyncSummary& summary) {
    return "worst contact time " + Number(summary.worstTime) + " s, position " + Number(summary.worstPosition) +
           " px, velocity " + Number(summary.worstVelocity) + " px/s over " + std::to_string(summary.steps) +
           " steps, " + std::to_string(summary.contacts) + " contacts" +
           (summary.uncompared > 0 ? ", " + std::to_string(summary.uncompared) + " steps not compared" : "");
}
