#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "geometry/Circle.h"

// One unordered pair of slots: i > j. time < 0 means no contact ahead.
struct PairEntry {
    double time = -1.0;
    std::int32_t i = -1;
    std::int32_t j = -1;
    bool dirty = true;  // time must be recomputed before it is used
};

// Called for each pair in contact, the circle of the higher slot first.
// Null means contacts get no response.
using ResponseHook = void (*)(Circle& first, Circle& second);
extern ResponseHook responseHook;

// Which algorithm Step runs. Both give the same results to the bit; the
// literal one is the executable reference the fast one is tested against.
enum class StepEngine { Fast, Literal };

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

    CollTable() = default;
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

private:
    // Moves every active circle by t in closed form and shifts every pair time.
    void Advance(double t);
    int SlotCount() const { return static_cast<int>(slots.size()); }
};
