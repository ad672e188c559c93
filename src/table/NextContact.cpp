#include <vector>

#include "step/PairTime.h"
#include "table/CollTable.h"

// Between Steps both engines leave ctable's dirty flags alike, and the next
// refresh recomputes exactly the dirty pairs from the circles as they are:
// those are timed here the same way. Every other pair keeps its time, which
// an engine may hold beside ctable, and the literal one holds in ctable.
// Nothing is written, so no later result can change.
ContactAhead CollTable::NextContact(int k) const {
    ContactAhead next;
    if (k < 0 || k >= SlotCount() || slots[k] == nullptr || InStep()) return next;
    if (!PairsKept()) {
        // The event engine keeps no pair times: every pair is timed from the
        // circles as they are, which is how it times them.
        for (int m = 0; m < SlotCount(); ++m) {
            if (m == k || slots[m] == nullptr) continue;
            const double time = k > m ? PairTime(*slots[k], *slots[m]) : PairTime(*slots[m], *slots[k]);
            if (time >= 0 && (next.partner < 0 || time < next.time)) next = ContactAhead{time, m};
        }
        return next;
    }
    std::vector<double> kept;
    const bool keptBeside = KeptTimes(k, kept);
    for (int m = 0; m < SlotCount(); ++m) {
        if (m == k || slots[m] == nullptr) continue;
        const PairEntry& entry = ctable[PairIndex(k, m)];
        double time = entry.time;
        if (entry.dirty) {
            time = PairTime(*slots[entry.i], *slots[entry.j]);
        } else if (keptBeside) {
            time = kept[m];
        }
        // A NaN fails the test too: Step gathers it as a fault, with no response.
        if (time >= 0 && (next.partner < 0 || time < next.time)) next = ContactAhead{time, m};
    }
    return next;
}
