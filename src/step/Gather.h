#pragma once

#include <vector>

#include "step/PairEntry.h"

// Every entry whose time equals the smallest time within [0, limit], in
// ctable order, then sorted by SortByTime. A NaN time fails every comparison
// and is gathered too.
std::vector<PairEntry*> GatherEarliestPairs(std::vector<PairEntry>& ctable, double limit);

// Orders a contact list as GatherEarliestPairs does: the standard unstable
// sort by time, which keeps the given order of up to 16 equal times.
void SortByTime(std::vector<PairEntry*>& list);
