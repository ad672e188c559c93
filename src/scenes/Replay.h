#pragma once

#include "arena/Arena.h"
#include "scenes/Record.h"
#include "scenes/Run.h"

// Runs a record's steps without a window: the scene it names, then record.steps
// steps, each recorded click made before the step it came before, as the demo
// made it, so that the contact lines are the demo's to the byte. Keys change
// nothing here: the picture is not drawn, and pauses and single steps are
// already counted in the steps.
Summary ReplayRecord(const Record& record, Arena& arena, const ProgressFn& progress = nullptr,
                     const ObserveFn& observe = nullptr);

// A recorded click: the ball flies towards the recorded pointer.
bool ReplayClick(Arena& arena, const RecordedInput& click);
