#include "lockstep/Resync.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <deque>
#include <vector>

#include "lockstep/Lockstep.h"
#include "step/ContactLine.h"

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

CapturedStep Recorded(CollTable& table, double dt, std::vector<Contact>& contacts) {
    recording = &contacts;
    recordedAt = 0.0;
    const ContactObserver saved = contactObserver;
    contactObserver = Record;
    CapturedStep step = CaptureStep(table, dt);
    contactObserver = saved;
    recording = nullptr;
    return step;
}

std::string Number(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", x);
    return text;
}

// Contacts match one for one, in order but for ties within rounding: each
// contact of one list is found in the other, unmatched, with the same pair
// and a time within the tolerance.
// A contact at the very end of the Step, within the tolerance, may fall in
// the next Step of the other engine: it is left out, with its circles.
std::string CompareContacts(const std::vector<Contact>& a, const std::vector<Contact>& b, double dt,
                            std::vector<int>& leftOut, ResyncSummary& summary) {
    std::vector<bool> used(b.size(), false);
    for (std::size_t p = 0; p < a.size(); ++p) {
        bool found = false;
        for (std::size_t q = 0; q < b.size() && !found; ++q) {
            if (used[q] || b[q].i != a[p].i || b[q].j != a[p].j) continue;
            const double gap = std::fabs(a[p].time - b[q].time);
            if (!(gap <= kContactTimeTolerance)) continue;
            used[q] = true;
            found = true;
            summary.worstTime = std::fmax(summary.worstTime, gap);
        }
        if (!found && a[p].time >= dt - kContactTimeTolerance) {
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
        if (!(b[q].time >= dt - kContactTimeTolerance)) {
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

}  // namespace

void ResyncStep(CollTable& table, double dt, StepEngine reference, ResyncSummary& summary) {
    if (!summary.difference.empty()) return;
    const std::size_t n = table.slots.size();
    std::deque<Circle> copies;
    CollTable other;
    other.engine = reference;
    other.Reset(static_cast<unsigned>(n));
    // The circles fill the first slots; empty slots after them stay empty.
    std::size_t used = 0;
    while (used < n && table.slots[used] != nullptr) ++used;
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
        // Added active, so that it takes the next slot, not an inactive one's.
        copy.active = true;
        other.AddCircle(&copy);
        copy.active = c->active;
    }

    std::vector<Contact> myContacts, theirContacts;
    const CapturedStep mine = Recorded(table, dt, myContacts);
    const CapturedStep theirs = Recorded(other, dt, theirContacts);
    ++summary.steps;
    summary.contacts += mine.result;

    std::vector<int> leftOut;
    std::string difference = CompareContacts(myContacts, theirContacts, dt, leftOut, summary);
    if (difference.empty() && leftOut.empty()) {
        if (mine.result != theirs.result) {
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
        if (!(pos <= kPositionTolerance) || !(vel <= kVelocityTolerance)) {
            difference = "slot " + std::to_string(k) + ": position " + Number(pos) + " px, velocity " + Number(vel) +
                         " px/s apart";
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
           " steps, " + std::to_string(summary.contacts) + " contacts";
}
