#pragma once

#include <string>
#include <vector>

#include "step/PairEntry.h"

// The line Step prints for the contacts of a pass: "N collisions at time T
// betweem (i,j) (i,j) ... " and a newline, T as printf's "%le" writes it.
// "betweem" is no typo to mend: it is the line's fixed wording, which logs,
// records and their tests compare byte for byte.
std::string ContactLine(const std::vector<PairEntry*>& list, double t);

// Prints it to standard output in one write, with `then` (a message due
// right after it) when not null. printf's own formatting costs more than the
// rest of a pass in large worlds; a locale whose decimal point is not "."
// takes printf's way.
void PrintContactLine(const std::vector<PairEntry*>& list, double t, const char* then = nullptr);

// Called with each pass's contacts and its time, as the line is printed;
// null (the default) calls nothing. For callers that want the contacts as
// numbers rather than text.
using ContactObserver = void (*)(const std::vector<PairEntry*>& list, double t);
extern ContactObserver contactObserver;
