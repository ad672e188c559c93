#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "geometry/Circle.h"
#include "table/StepEngine.h"

// The fast Step's state and passes (faststep/FastStep.h): apart, so that
// users of the table do not compile them.
struct FastStep;

// One unordered pair of slots: i > j. time < 0 means no contact ahead.
struct PairEntry {
    double time = -1.0;
    std::int32_t i = -1;
    std::int32_t j = -1;
    bool dirty = true;  // time must be recomputed before it is used
};

// The earliest contact ahead of one circle: how long from now, and with
// which slot. A negative time means none ahead.
struct ContactAhead {
    double time = -1.0;
    int partner = -1;
};

// Called for each pair in contact, the circle of the higher slot first.
// Null means contacts get no response.
using ResponseHook = void (*)(Circle& first, Circle& second);
extern ResponseHook responseHook;

// Orders a contact list as GatherEarliestPairs does: the standard unstable
// sort by time, which keeps the given order of up to 16 equal times.
void SortByTime(std::vector<PairEntry*>& list);

// The time until two circles touch as Step moves them: an inactive circle
// stays where it is, so it is timed as if at rest.
double PairTime(const Circle& first, const Circle& second);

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

    // Time stepping.
    void RefreshDirtyPairs();
    void RefreshIfDirty();
    std::vector<PairEntry*> GatherEarliestPairs(double limit);
    int Step(double dt);
    // The algorithm as written: every pass scans every entry.
    int StepLiteral(double dt);
    // Writes into ctable every pair time the fast engine keeps beside it,
    // so that ctable holds what the literal engine's would.
    void SyncTimes();
    // A pass's advance as written: moves every active circle by t in closed
    // form and shifts every pair time.
    void Advance(double t);

    // Between Steps, read only: the earliest contact ahead of the circle in
    // slot k, with the time its pair will hold when the next Step gathers
    // (NextContact.cpp). Step takes it then, unless another contact of
    // either circle comes first. Of equal times, the lowest partner slot,
    // the first Step lists. None for an empty slot, or inside a Step.
    ContactAhead NextContact(int k) const;

private:
    // The passes of one Step, the same for both engines; Passes supplies the
    // refresh and gather, the advance, the dirty test, what runs before the
    // hook and the end of the Step.
    template <class Passes>
    int RunPasses(double dt, Passes& passes);

    // Sets the dirty flag of every entry of slot k.
    void SetPairFlags(int k);
    int SlotCount() const { return static_cast<int>(slots.size()); }

    std::unordered_map<const Circle*, int> slotOf_;  // the slot AddCircle gave each circle
    std::unique_ptr<FastStep> fast_;
};
