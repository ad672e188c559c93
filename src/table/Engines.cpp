// The seam between the table and its engines: which engine a Step runs, and
// what the others are told of it. The only file of the table that knows them.
#include "table/Engines.h"

#include "step/RunPasses.h"
#include "step/SlotPairs.h"
#include "table/CollTable.h"

CollTable::CollTable() : engines_(std::make_unique<Engines>()) {}
CollTable::~CollTable() = default;

SlotPairs CollTable::Pairs() { return SlotPairs{slots, ctable, anyDirty}; }

int CollTable::Step(double dt) {
    switch (engine) {
        case StepEngine::Literal:
            return StepLiteral(dt);
        case StepEngine::Event:
            return StepEvent(dt);
        case StepEngine::Fast:
            break;
    }
    if (!(dt > 0)) return 0;
    KeepPairs();
    engines_->event.Invalidate();
    return RunPasses(Pairs(), dt, engines_->fast, passCount);
}

int CollTable::StepEvent(double dt) {
    if (!(dt > 0)) return 0;
    DropPairs();
    return engines_->event.Step(Pairs(), dt, passCount);
}

int CollTable::StepLiteral(double dt) {
    if (!(dt > 0)) return 0;
    KeepPairs();
    engines_->event.Invalidate();
    // The fast engine may hold times that ctable lacks; afterwards ctable
    // holds times the fast engine lacks, so it reads ctable afresh.
    engines_->fast.SyncTimes(Pairs());
    return RunPasses(Pairs(), dt, engines_->literal, passCount);
}

void CollTable::SyncTimes() { engines_->fast.SyncTimes(Pairs()); }

// The fast engine is told of every mark outside the event engine's Steps,
// since it may take over at the next Step; the event engine finds the changes
// made between its Steps itself.
bool CollTable::EnginesTakeMark(int k) {
    if (engines_->event.inStep) return engines_->event.SlotMarked(k);
    return engines_->fast.SlotMarked(k, slots.size());
}

void CollTable::EnginesForget() {
    engines_->fast.Invalidate();
    engines_->event.Forget();
}

bool CollTable::PairConsumed(int a, int b) const {
    return engine == StepEngine::Event && engines_->event.PairConsumed(a, b);
}

bool CollTable::InStep() const { return engines_->fast.inStep || engines_->event.inStep; }

bool CollTable::KeptTimes(int k, std::vector<double>& times) const {
    if (!engines_->fast.live) return false;
    engines_->fast.KeptTimes(k, slots.size(), times);
    return true;
}
