#pragma once

#include <string>
#include <vector>

#include "table/CollTable.h"

// The line Step prints for the contacts of a pass: "N collisions at time T
// betweem (i,j) (i,j) ... " and a newline, T as printf's "%le" writes it.
std::string ContactLine(const std::vector<PairEntry*>& list, double t);

// Prints it to standard output in one write. printf's own formatting costs
// more than the rest of a pass in large worlds; a locale whose decimal
// point is not "." takes printf's way.
void PrintContactLine(const std::vector<PairEntry*>& list, double t);
