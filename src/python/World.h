#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arena/Arena.h"
#include "scenes/Scenes.h"
#include "step/PairEntry.h"

// What the Python module drives: the demo's Arena (with its four walls or
// none), a step counter, and for the clicks scene its feeder. No Python here;
// the bindings (Module.cpp) check every input before it reaches this.
//
// Rows are the table's slots: row k is the circle in slot k. The table fills
// the first free slot, so the slots in use are always 0 .. Count()-1.

// One contact of a step, as its contact line names it.
struct ContactRecord {
    std::int64_t step;
    double time;  // as the line prints it: since the step's previous pass (or its start)
    std::int32_t first;   // the higher slot
    std::int32_t second;
    bool wall;  // either circle is fixed
};

// Everything a later Step reads, copied: the circles of the slots, the pair
// table with every time the fast engine keeps written in (SyncTimes), the
// counters and the clicks still to come.
struct WorldState {
    std::vector<Circle> circles;
    std::size_t slotCount = 0;
    std::vector<PairEntry> ctable;
    bool anyDirty = false;
    std::uint64_t passCount = 0;
    std::int64_t steps = 0;
    std::int32_t mouseX = 0;
    std::int32_t mouseY = 0;
    std::optional<ClickFeeder> clicks;
};

class World {
public:
    explicit World(bool walls);

    Arena& arena() { return *arena_; }
    const Arena& arena() const { return *arena_; }
    int Count() const;
    Circle& At(int slot) { return *arena_->table.slots[slot]; }
    const Circle& At(int slot) const { return *arena_->table.slots[slot]; }
    // Entries of the arena's array still free for new circles.
    int Room() const { return static_cast<int>(arena_->circles.size() - arena_->circleCount); }

    // Adds a circle in the next free entry, returns its slot; -1 when full.
    int Add(const Circle& circle);

    // Tells the table that the circle of a slot changed, so that its pairs
    // are timed again at the next Step.
    void Changed(int slot) { arena_->table.OnCircleChanged(&At(slot)); }

    // The clicks scene's feeder, called before every step as arena-sim does.
    void SetClicks(const ClickFeeder& clicks) { clicks_ = clicks; }

    // One Step of dt; the contacts it made are appended to `contacts`, its
    // engine output to `text` (passed on to standard output when echo).
    int Step(double dt, bool echo, std::string& text, std::vector<ContactRecord>& contacts);
    std::int64_t Steps() const { return steps_; }
    void SetSteps(std::int64_t steps) { steps_ = steps; }

    WorldState State();
    void Restore(const WorldState& state);

private:
    void ParseContacts(const std::string& text, std::vector<ContactRecord>& contacts) const;

    std::unique_ptr<Arena> arena_;
    std::int64_t steps_ = 0;
    std::optional<ClickFeeder> clicks_;
};
