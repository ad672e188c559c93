#pragma once

#include "eventstep/EventStep.h"
#include "faststep/FastStep.h"
#include "step/LiteralPasses.h"

// The engines behind one table, each with its state. Only Engines.cpp, where
// the table chooses among them, sees this; an engine sees only the table's
// SlotPairs. An engine that runs passes is stepped by RunPasses; one that does
// not runs a Step of its own.
struct Engines {
    FastStep fast;
    LiteralPasses literal;
    EventStep event;
};
