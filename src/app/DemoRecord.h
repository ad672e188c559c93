#pragma once

#include <cstddef>

#include "app/EventLoop.h"
#include "scenes/Record.h"

// The demo's side of records: --record writes each input that changes the
// world or the picture as it comes, with the steps taken before it;
// --replay plays a record's inputs at the same steps, through the same
// handlers as the user's, and hands the demo back to the user, paused, once
// the record's last step is taken.

// While paused, a replay plays one input every this many ticks (a quarter of
// a second), so that its single steps can be seen.
constexpr int kPausedReplayTicks = 15;

struct ReplayCursor {
    const Record* record = nullptr;
    std::size_t next = 0;  // the first input not played yet
    int ticksWaited = 0;   // while paused: ticks since the last input played
    bool over = false;     // every input played, every step taken: the user has the demo again
};

// The record's letter for an Allegro keycode, or 0 for a key it does not hold.
char RecordedLetter(int keycode);

// Called before the input acts, while the step count is the one it comes after.
void RecordKey(AppState& state, int keycode);
void RecordClick(AppState& state, unsigned button);
// After the loop: the step count the run ended at.
void RecordEnd(AppState& state);

// While a replay runs, the user's clicks and recorded keys do nothing.
bool ReplayHoldsKey(const AppState& state, int keycode);
bool ReplayHoldsClicks(const AppState& state);

// On every timer tick, before the tick may step: plays the inputs due at the
// present step count (one at a time while paused), then ends the replay once
// the record is played and its steps are taken.
void PlayRecord(AppState& state);
