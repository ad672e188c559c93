#include "lockstep/Resync.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <deque>
#include <vector>

#include "lockstep/Lockstep.h"
#include "resolver/Resolver.h"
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

    void Add(const Circle& c, double dt) {
        const MotionState& m = c.motion;
        const double r = Length(m.pos) + std::fabs(c.radius) + 1.0;
        const double v = Length(m.vel) + Length(m.acc) * dt;
        if (std::isfinite(r)) reach = std::fmax(reach, r);
        if (std::isfinite(v)) speed = std::fmax(speed, v);
    }
};

// Contacts match one for one, in order but for ties within rounding: each
// contact of one list is found in the other, unmatched, with the same pair
// and a time within the tolerance.
// A contact at the very end of the Step, within the tolerance, may fall in
// the next Step of the other engine: it is left out, with its circles.
std::string CompareContacts(const std::vector<Contact>& a, const std::vector<Contact>& b, double dt,
                            double tolerance, std::vector<int>& leftOut, ResyncSummary& summary) {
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
            if (tolerance > 0) summary.worstRatio = std::fmax(summary.worstRatio, gap / tolerance);
        }
        if (!found && a[p].time >= dt - tolerance) {
            leftOut.insert(leftOut.end(), {a[p].i, a[p].j});
            continue;
        }
        if (!found) {
            return "contact " + std::to_string(p) + " (" + std::to_string(a[p].i) + "," + std::to_string(a[p].j) +
                   ") at " + Number(a[p].time) + " s has no match";
        }
    }
    for (std::size_t q = 0; q < b.size(); ++q) {
        if (used[q]) continue;
        if (!(b[q].time >= dt - tolerance)) {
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

// A contact whose response notifies neither circle is consumed: its pair is
// not taken again until one of them changes. A fresh table cannot know what
// the table before it consumed in earlier Steps, and takes such a pair again
// (at once, if the circles still overlap on their way in). The response
// notifies both circles of every pair except two fixed ones; without a hook,
// nothing is notified. The hooks compared here run the response first.
bool MayBeConsumed(ResponseHook hook, const CollTable& table, int i, int j) {
    return hook == nullptr || (table.slots[i]->fixed && table.slots[j]->fixed);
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
// - a velocity: relative * V;
// - a contact time: relative * (dt + P / V): the Step's own length, and the
//   time a position error of relative * P takes to close at the top speed.
// A fixed tolerance in seconds or pixels would be far too loose for a Step
// of 2^-40 s and far too tight for positions of 2^39 pixels.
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

    const ResponseHook hook = responseHook;
    std::vector<Contact> myContacts, theirContacts;
    CapturedStep mine = Recorded(table, dt, myContacts, hookCalls);
    CapturedStep theirs = Recorded(other, dt, theirContacts, hookCalls);
    ++summary.steps;
    summary.contacts += mine.result;

    // Contacts that may have been consumed before are left out of both
    // lists. Taking one again changes no circle under the response or
    // without a hook, so the states still compare; under another hook, which
    // may change any circle, the Step is not compared at all.
    const auto consumable = [&](int i, int j) { return MayBeConsumed(hook, table, i, j); };
    const int myDropped = DropIf(myContacts, [&](const Contact& c) { return consumable(c.i, c.j); });
    const int theirDropped = DropIf(theirContacts, [&](const Contact& c) { return consumable(c.i, c.j); });
    if ((myDropped > 0 || theirDropped > 0) && hook != nullptr && hook != ResolveCollision) {
        ++summary.uncompared;
        return;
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
        allowed.velocity += r * V;
        allowed.time += r * (span + (V > 0 ? P / V : 0.0));
    }

    std::vector<int> leftOut;
    std::string difference = CompareContacts(myContacts, theirContacts, dt, allowed.time, leftOut, summary);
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
