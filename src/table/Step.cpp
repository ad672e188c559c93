#include <algorithm>
#include <cmath>
#include <cstdio>

#include "faststep/FastStep.h"
#include "intercept/Intercept.h"
#include "resolver/Resolver.h"
#include "table/AdvanceCircle.h"
#include "table/CollTable.h"
#include "table/ContactLine.h"

ResponseHook responseHook = ResolveCollision;

namespace {

bool EarlierTime(const PairEntry* x, const PairEntry* y) { return x->time < y->time; }

// Termination. Passes that consume no time rely on each response marking its
// pair dirty, so that its time is recomputed. Two rules keep a Step finite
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
constexpr int kMaxStalledPasses = 10000;
constexpr std::int64_t kMaxPasses = 200000;
constexpr double kStalledFraction = 0x1p-40;

// Step leaves an inactive circle in place, whatever its motion says.
Circle AtRest(const Circle& circle) {
    Circle copy = circle;
    copy.motion.vel = Vec2();
    copy.motion.acc = Vec2();
    return copy;
}

}  // namespace

double PairTime(const Circle& first, const Circle& second) {
    if (first.active && second.active) return ComputeIntercept(first, second);
    return ComputeIntercept(first.active ? first : AtRest(first), second.active ? second : AtRest(second));
}

void SortByTime(std::vector<PairEntry*>& list) {
    // Every entry shares one time, so this keeps ctable order up to 16 entries.
    std::sort(list.begin(), list.end(), EarlierTime);
}

void CollTable::RefreshDirtyPairs() {
    for (PairEntry& entry : ctable) {
        if (entry.dirty) {
            Circle* first = slots[entry.i];
            Circle* second = slots[entry.j];
            // A pair with an empty slot keeps its (negative) time.
            if (first != nullptr && second != nullptr) entry.time = PairTime(*first, *second);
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
    SortByTime(list);
    return list;
}

namespace {

// The written algorithm: every pass refreshes every dirty entry, scans every
// entry for the earliest and shifts every entry.
struct LiteralPasses {
    std::vector<PairEntry*> list;
    const std::vector<PairEntry*>& Gather(CollTable& table, double remaining) {
        table.RefreshIfDirty();
        list = table.GatherEarliestPairs(remaining);
        return list;
    }
    void Advance(CollTable& table, double t, const std::vector<PairEntry*>&) { table.Advance(t); }
    bool Dirty(const PairEntry& entry) const { return entry.dirty; }
    void BeforeHook(CollTable&, const PairEntry&) {}
    void Finish(CollTable&) {}
};

}  // namespace

int CollTable::Step(double dt) {
    if (engine == StepEngine::Literal) return StepLiteral(dt);
    return RunPasses(dt, *fast_);
}

int CollTable::StepLiteral(double dt) {
    if (!(dt > 0)) return 0;
    // The fast engine may hold times that ctable lacks; afterwards ctable
    // holds times the fast engine lacks.
    fast_->SyncTimes(*this);
    LiteralPasses passes;
    return RunPasses(dt, passes);
}

void CollTable::SyncTimes() { fast_->SyncTimes(*this); }

template <class Passes>
int CollTable::RunPasses(double dt, Passes& passes) {
    if (!(dt > 0)) return 0;
    double remaining = dt;
    int count = 0;
    int stalledPasses = 0;
    std::int64_t passesLeft = kMaxPasses;
    const double tooShort = dt * kStalledFraction;
    const std::vector<PairEntry*> none;
    do {
        ++passCount;
        if (stalledPasses >= kMaxStalledPasses || --passesLeft < 0) {
            passes.Advance(*this, remaining, none);
            remaining = 0;
            break;
        }
        const std::vector<PairEntry*>& list = passes.Gather(*this, remaining);
        count += static_cast<int>(list.size());

        const double before = remaining;
        double t;
        if (list.empty()) {
            t = remaining;
            remaining = remaining - remaining;
        } else {
            t = list.front()->time;
            PrintContactLine(list, t);
            remaining = remaining - t;
        }
        stalledPasses = remaining == before || t < tooShort ? stalledPasses + 1 : 0;
        if (count > 100) std::printf("Too many collisions to handle.\n");

        passes.Advance(*this, t, list);

        for (PairEntry* entry : list) {
            if (entry->time != 0.0) {
                std::printf("Houston we have a problem.\n");
                continue;
            }
            if (responseHook != nullptr) {
                passes.BeforeHook(*this, *entry);
                responseHook(*slots[entry->i], *slots[entry->j]);
            }
            if (!passes.Dirty(*entry)) entry->time = -1.0;  // consumed
        }
    } while (remaining > 0);
    passes.Finish(*this);
    return count;
}

void CollTable::Advance(double t) {
    for (Circle* circle : slots) {
        if (circle != nullptr && circle->active) AdvanceCircle(*circle, t);
    }
    for (PairEntry& entry : ctable) entry.time -= t;
}
