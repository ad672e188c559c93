#include "python/World.h"

#include <cstdlib>
#include <cstring>

#include "python/CapturedOutput.h"

World::World(bool walls) : arena_(std::make_unique<Arena>()) {
    if (walls) {
        BuildWalls(*arena_);
        return;
    }
    // BuildWalls without the walls: the same array and table sizes.
    arena_->circles.assign(kMaxCircles, Circle(0, 0, 0));
    arena_->table.Reset(100);
    arena_->circleCount = 0;
}

int World::Count() const {
    const std::vector<Circle*>& slots = arena_->table.slots;
    int n = 0;
    while (n < static_cast<int>(slots.size()) && slots[n] != nullptr) ++n;
    return n;
}

int World::Add(const Circle& circle) {
    Arena& a = *arena_;
    if (a.circleCount >= a.circles.size()) return -1;
    Circle& entry = a.circles[a.circleCount];
    entry = circle;
    entry.owner = nullptr;  // registered below; AddCircle marks its pairs
    a.table.AddCircle(&entry);
    a.circleCount += 1;
    return a.table.FindSlot(&entry);
}

int World::Step(double dt, bool echo, std::string& text, std::vector<ContactRecord>& contacts) {
    Arena& a = *arena_;
    if (clicks_) clicks_->BeforeStep(a, steps_);
    text.clear();
    int count;
    {
        CapturedOutput captured(text, echo);
        count = a.table.Step(dt);
    }
    ParseContacts(text, contacts);
    ++steps_;
    return count;
}

// Lines read "N collisions at time T betweem (i,j) (i,j) ... ". Other output
// ("Correcting overlap." has no line break of its own) may sit before a line,
// so each line is found by its words rather than by where a line starts.
void World::ParseContacts(const std::string& text, std::vector<ContactRecord>& contacts) const {
    static const char kWords[] = " collisions at time ";
    const std::vector<Circle*>& slots = arena_->table.slots;
    std::size_t at = 0;
    while ((at = text.find(kWords, at)) != std::string::npos) {
        const char* p = text.c_str() + at + sizeof kWords - 1;
        char* end = nullptr;
        const double time = std::strtod(p, &end);
        p = end;
        const char* lineEnd = std::strchr(p, '\n');
        if (lineEnd == nullptr) lineEnd = text.c_str() + text.size();
        while ((p = static_cast<const char*>(std::memchr(p, '(', lineEnd - p))) != nullptr) {
            const long i = std::strtol(p + 1, &end, 10);
            const long j = std::strtol(end + 1, &end, 10);
            p = end;
            const bool wall = (i < static_cast<long>(slots.size()) && slots[i] && slots[i]->fixed) ||
                              (j < static_cast<long>(slots.size()) && slots[j] && slots[j]->fixed);
            contacts.push_back(ContactRecord{steps_, time, static_cast<std::int32_t>(i),
                                             static_cast<std::int32_t>(j), wall});
        }
        at = static_cast<std::size_t>(lineEnd - text.c_str());
    }
}

WorldState World::State() {
    Arena& a = *arena_;
    // ctable then holds every pair time as the literal engine would; the
    // fast engine reads it afresh at the next Step, here as after Restore,
    // so both go on from the very same numbers.
    a.table.SyncTimes();
    WorldState s;
    const int n = Count();
    s.circles.reserve(n);
    for (int k = 0; k < n; ++k) s.circles.push_back(At(k));
    s.slotCount = a.table.slots.size();
    s.ctable = a.table.ctable;
    s.anyDirty = a.table.anyDirty;
    s.passCount = a.table.passCount;
    s.steps = steps_;
    s.mouseX = a.mouseX;
    s.mouseY = a.mouseY;
    s.clicks = clicks_;
    return s;
}

void World::Restore(const WorldState& s) {
    Arena& a = *arena_;
    const int n = static_cast<int>(s.circles.size());
    // Reset voids what the engines kept; AddCircle gives circle k slot k when
    // every earlier circle is active (it takes an inactive circle's slot), so
    // the flags are put back only once all are in.
    a.table.Reset(static_cast<unsigned>(s.slotCount));
    for (int k = 0; k < n; ++k) {
        a.circles[k] = s.circles[k];
        a.circles[k].owner = nullptr;
        a.circles[k].active = true;
    }
    for (int k = 0; k < n; ++k) a.table.AddCircle(&a.circles[k]);
    for (int k = 0; k < n; ++k) a.circles[k].active = s.circles[k].active;
    a.circleCount = static_cast<std::uint32_t>(n);
    a.table.ctable = s.ctable;
    a.table.anyDirty = s.anyDirty;
    a.table.passCount = s.passCount;
    a.mouseX = s.mouseX;
    a.mouseY = s.mouseY;
    steps_ = s.steps;
    clicks_ = s.clicks;
}
