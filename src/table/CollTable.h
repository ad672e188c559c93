#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "geometry/Circle.h"
#include "step/PairEntry.h"
#include "step/PairTime.h"
#include "step/ResponseHook.h"
#include "table/StepEngine.h"

// The engines behind the table and their state (table/Engines.h): apart, so
// that users of the table do not compile them.
struct Engines;
// What an engine sees of the table (step/SlotPairs.h).
struct SlotPairs;

// The earliest contact ahead of one circle: how long from now, and with
// which slot. A negative time means none ahead.
struct ContactAhead {
    double time = -1.0;
    int partner = -1;
};

// The engine's shared state: circles in numbered slots and one entry per pair
// of slots. The entry of slots i > j lives at j + i*(i-1)/2 of ctable, so a
// new slot appends its entries without moving any existing one.
// The table refers to circles; it never owns, copies or frees them.
class CollTable {
public:
    std::unordered_set<Circle*> members;  // by identity
    std::vector<Circle*> slots;           // null is an empty slot
    std::vector<PairEntry> ctable;
    bool anyDirty = false;
    std::uint64_t passCount = 0;  // passes run by Step over the table's life, for statistics
    StepEngine engine = StepEngine::Fast;

    CollTable();
    ~CollTable();
    // Registered circles point back at their table, so a copy would leave
    // them notifying the wrong one.
    CollTable(const CollTable&) = delete;
    CollTable& operator=(const CollTable&) = delete;

    // Building and marking.
    void Reset(unsigned n);
    void AddCircle(Circle* circle);
    void OnCircleChanged(Circle* circle);
    void MarkSlotDirty(int k);
    void AssignPairSlots(int k);
    std::int64_t PairIndex(int a, int b) const;
    int FindSlot(const Circle* circle) const;

    // Time stepping. Step runs the engine `engine` names (table/Engines.cpp,
    // the one place that chooses); the others are the literal engine's, on ctable.
    void RefreshDirtyPairs();
    void RefreshIfDirty();
    std::vector<PairEntry*> GatherEarliestPairs(double limit);
    int Step(double dt);
    // The literal engine, whatever `engine` says: every pass scans every entry.
    int StepLiteral(double dt);
    // The event engine, whatever `engine` says.
    int StepEvent(double dt);
    // Whether ctable holds an entry for every pair of slots: always, unless
    // the event engine runs, which keeps none.
    bool PairsKept() const;
    // Writes into ctable every pair time an engine keeps beside it, so that
    // ctable holds what the literal engine's would.
    void SyncTimes();
    // The literal engine's advance: moves every active circle by t in closed
    // form and shifts every pair time.
    void Advance(double t);

    // Between Steps, read only: the earliest contact ahead of the circle in
    // slot k, with the time its pair will hold when the next Step gathers
    // (NextContact.cpp). Step takes it then, unless another contact of
    // either circle comes first. Of equal times, the lowest partner slot,
    // the first Step lists. None for an empty slot, or inside a Step.
    ContactAhead NextContact(int k) const;
    // Between Steps of the event engine, read only: whether its next Step
    // passes over the pair of slots a and b as consumed (a contact whose
    // response notified neither circle, and neither changed since). The
    // pass engines keep that in ctable (a time of -1); false for them.
    bool PairConsumed(int a, int b) const;

private:
    // The seam with the engines (Engines.cpp).
    SlotPairs Pairs();
    // Slot k changed. True when an engine has listed it and sets its
    // entries' dirty flags itself, at the end of the running Step.
    bool EnginesTakeMark(int k);
    // ctable was made afresh (Reset): what an engine kept of it is void.
    void EnginesForget();
    // A Step is running.
    bool InStep() const;
    // The time an engine keeps beside ctable for each pair of slot k, by
    // partner slot (-1: none kept); false when ctable's times are current.
    bool KeptTimes(int k, std::vector<double>& times) const;

    // ctable made whole again, every pair dirty, for an engine that reads it.
    void KeepPairs();
    // ctable emptied and its memory returned, for the event engine.
    void DropPairs();
    // Sets the dirty flag of every entry of slot k.
    void SetPairFlags(int k);
    int SlotCount() const { return static_cast<int>(slots.size()); }

    std::unordered_map<const Circle*, int> slotOf_;  // the slot AddCircle gave each circle
    std::unique_ptr<Engines> engines_;
};
