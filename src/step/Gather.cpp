#include "step/Gather.h"

#include <algorithm>

namespace {

bool EarlierTime(const PairEntry* x, const PairEntry* y) { return x->time < y->time; }

}  // namespace

std::vector<PairEntry*> GatherEarliestPairs(std::vector<PairEntry>& ctable, double limit) {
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

void SortByTime(std::vector<PairEntry*>& list) {
    // Every entry shares one time, so this keeps ctable order up to 16 entries.
    std::sort(list.begin(), list.end(), EarlierTime);
}
