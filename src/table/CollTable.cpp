#include "table/CollTable.h"

#include <cstddef>

#include "check/Assert.h"
#include "step/Gather.h"
#include "step/LiteralPasses.h"
#include "step/SlotPairs.h"

void CollTable::Reset(unsigned n) {
    // Former members keep this table as owner; it ignores them until re-added.
    members.clear();
    slotOf_.clear();
    slots.assign(n, nullptr);
    EnginesForget();  // every entry is new
    if (engine == StepEngine::Event) {
        DropPairs();
        return;
    }
    const std::size_t pairCount = n < 2 ? 0 : static_cast<std::size_t>(n) * (n - 1) / 2;
    ctable.assign(pairCount, PairEntry());

    const std::size_t N = slots.size();
    assert(ctable.size() == (N*(N-1))/2);

    for (std::size_t i = 1; i < N; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            PairEntry& entry = ctable[j + i * (i - 1) / 2];
            entry.i = static_cast<std::int32_t>(i);
            entry.j = static_cast<std::int32_t>(j);
            entry.dirty = true;
        }
    }
}

void CollTable::AddCircle(Circle* circle) {
    if (circle == nullptr) return;
    if (!members.insert(circle).second) return;
    circle->owner = this;

    // Reuse the first empty slot or the slot of an inactive circle; its
    // entries already carry their slot numbers.
    for (int k = 0; k < SlotCount(); ++k) {
        if (slots[k] == nullptr || !slots[k]->active) {
            if (slots[k] != nullptr) slotOf_.erase(slots[k]);
            slots[k] = circle;
            slotOf_[circle] = k;
            MarkSlotDirty(k);
            return;
        }
    }

    const int k = SlotCount();
    const bool kept = PairsKept();
    slots.push_back(circle);
    slotOf_[circle] = k;
    if (engine == StepEngine::Event) {
        DropPairs();
    } else if (kept) {
        ctable.resize(static_cast<std::size_t>(k + 1) * k / 2);
    }
    MarkSlotDirty(k);
    AssignPairSlots(k);
}

bool CollTable::PairsKept() const {
    const std::size_t n = slots.size();
    return ctable.size() == (n < 2 ? 0 : n * (n - 1) / 2);
}

void CollTable::KeepPairs() {
    if (PairsKept()) return;
    const std::size_t n = slots.size();
    ctable.assign(n * (n - 1) / 2, PairEntry());
    for (std::size_t i = 1; i < n; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            PairEntry& entry = ctable[j + i * (i - 1) / 2];
            entry.i = static_cast<std::int32_t>(i);
            entry.j = static_cast<std::int32_t>(j);
        }
    }
    anyDirty = true;
    EnginesForget();
}

void CollTable::DropPairs() {
    if (ctable.empty()) return;
    std::vector<PairEntry>().swap(ctable);
    anyDirty = false;
}

void CollTable::OnCircleChanged(Circle* circle) {
    if (circle == nullptr) return;
    // The slot AddCircle gave it, while it still holds it: no scan of the
    // slots on every response. Anything else takes the way of the scan.
    const auto known = slotOf_.find(circle);
    if (known != slotOf_.end() && known->second < SlotCount() && slots[known->second] == circle) {
        MarkSlotDirty(known->second);
        return;
    }
    if (members.count(circle) == 0) return;
    MarkSlotDirty(FindSlot(circle));
}

void CollTable::MarkSlotDirty(int k) {
    if (k < 0 || k >= SlotCount()) return;
    anyDirty = true;
    // An engine may recompute the pairs of the slots it lists; inside its
    // Step the flags wait for the Step's end.
    if (EnginesTakeMark(k)) return;
    SetPairFlags(k);
}

void CollTable::SetPairFlags(int k) {
    if (!PairsKept()) return;
    for (int m = 0; m < SlotCount(); ++m) {
        if (m != k) ctable[::PairIndex(k, m)].dirty = true;
    }
}

void CollTable::AssignPairSlots(int k) {
    if (k < 0 || k >= SlotCount() || !PairsKept()) return;
    for (int m = 0; m < SlotCount(); ++m) {
        if (m == k) continue;
        PairEntry& entry = ctable[::PairIndex(k, m)];
        entry.i = k > m ? k : m;
        entry.j = k > m ? m : k;
    }
}

std::int64_t CollTable::PairIndex(int a, int b) const {
    if (a == b || a < 0 || b < 0 || a >= SlotCount() || b >= SlotCount()) return -1;
    return ::PairIndex(a, b);
}

int CollTable::FindSlot(const Circle* circle) const {
    for (int k = 0; k < SlotCount(); ++k) {
        if (slots[k] == circle) return k;
    }
    return -1;
}

// The table's own stepping operations: the literal engine's, on ctable.
void CollTable::RefreshDirtyPairs() { ::RefreshDirtyPairs(Pairs()); }
void CollTable::RefreshIfDirty() { ::RefreshIfDirty(Pairs()); }
std::vector<PairEntry*> CollTable::GatherEarliestPairs(double limit) { return ::GatherEarliestPairs(ctable, limit); }
void CollTable::Advance(double t) { ::Advance(Pairs(), t); }

void NotifyOwner(Circle& circle) {
    if (circle.owner != nullptr) circle.owner->OnCircleChanged(&circle);
}
