#include <algorithm>
#include <cstdio>

#include "CollTable/CollTable.h"
#include "Intercept/Intercept.h"
#include "Resolver/Resolver.h"

ResponseHook responseHook = ResolveCollision;

namespace {

// Closed-form motion under constant acceleration, in this order of operations.
void Advance(Circle& c, double t) {
    MotionState& m = c.motion;
    const Vec2 a = m.acc * t;
    const Vec2 b = a * t;
    const Vec2 half = b * 0.5;
    const Vec2 d = m.vel * t + half;
    m.pos = m.pos + d;
    m.vel = m.vel + m.acc * t;
}

}  // namespace

void CollTable::RefreshDirtyPairs() {
    for (PairEntry& entry : ctable) {
        if (entry.dirty) {
            Circle* first = slots[entry.i];
            Circle* second = slots[entry.j];
            // A pair with an empty slot keeps its (negative) time.
            if (first != nullptr && second != nullptr) entry.time = ComputeIntercept(*first, *second);
        }
        entry.dirty = false;
    }
    anyDirty = false;
}

void CollTable::RefreshIfDirty() {
    if (anyDirty) RefreshDirtyPairs();
}

std::vector<PairEntry*> CollTable::GatherEarliestPairs(double limit) {
    double bound = limit;
    std::vector<PairEntry*> list;
    for (PairEntry& entry : ctable) {
        const double T = entry.time;
        if (T < 0) continue;
        if (T > bound) continue;
        if (T < bound) {
            list.clear();
            bound = T;
        }
        list.push_back(&entry);  // NaN fails every test above and lands here too
    }
    // Every entry shares one time, so this keeps ctable order up to 16 entries.
    std::sort(list.begin(), list.end(),
              [](const PairEntry* x, const PairEntry* y) { return x->time < y->time; });
    return list;
}

int CollTable::Step(double dt) {
    if (!(dt > 0)) return 0;
    double remaining = dt;
    int count = 0;
    long passes = 0;
    do {
        RefreshIfDirty();
        const std::vector<PairEntry*> list = GatherEarliestPairs(remaining);
        count += static_cast<int>(list.size());

        double t;
        if (list.empty()) {
            t = remaining;
            remaining = remaining - remaining;
        } else {
            t = list.front()->time;
            std::printf("%d collisions at time %le betweem ", static_cast<int>(list.size()), t);
            for (const PairEntry* entry : list) {
                std::printf("(%u,%u) ", static_cast<unsigned>(entry->i), static_cast<unsigned>(entry->j));
            }
            std::printf("\n");
            remaining = remaining - t;
        }
        if (count > 100) std::printf("Too many collisions to handle.\n");

        for (Circle* circle : slots) {
            if (circle != nullptr && circle->active) Advance(*circle, t);
        }
        for (PairEntry& entry : ctable) entry.time -= t;

        for (PairEntry* entry : list) {
            if (entry->time != 0.0) {
                std::printf("Houston we have a problem.\n");
                continue;
            }
            if (responseHook != nullptr) responseHook(*slots[entry->i], *slots[entry->j]);
        }
        // A contact that left its pair clean has been dealt with: without this
        // it would be gathered again at time 0 forever.
        for (PairEntry* entry : list) {
            if (!entry->dirty) entry->time = -1.0;
        }
        ++passes;
        if (getenv("ARENA_PASSES") && passes % 100000 == 0) fprintf(stderr, "passes %ld remaining %g t %g\n", passes, remaining, t);
    } while (remaining > 0);
    return count;
}
