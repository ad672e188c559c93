#include "app/DemoRecord.h"

#include <cstdio>
#include <vector>

#include "scenes/RecordedKeys.h"

namespace {

void Write(AppState& state, const RecordedInput& input) {
    // Said once: the first line that fails. The run goes on.
    const bool wasWriting = state.recorder->Error().empty();
    if (!state.recorder->Write(input) && wasWriting) {
        std::fprintf(stderr, "arena-demo: %s\n", state.recorder->Error().c_str());
    }
}

void Play(AppState& state, const RecordedInput& input) {
    if (input.kind == InputKind::Key) {
        HandleKey(state, ALLEGRO_KEY_A + (input.key - 'A'));
        return;
    }
    // The click aims at the recorded pointer; the user's is put back.
    Arena& arena = state.arena;
    const std::int32_t x = arena.mouseX;
    const std::int32_t y = arena.mouseY;
    arena.mouseX = input.x;
    arena.mouseY = input.y;
    HandleClick(state, input.button);
    arena.mouseX = x;
    arena.mouseY = y;
}

void EndReplay(AppState& state) {
    ReplayCursor& replay = *state.replay;
    replay.over = true;
    state.paused = true;
    state.redraw = true;
    std::fprintf(stderr, "arena-demo: the replay ended at step %lld%s; paused, the demo is yours (P runs it)\n",
                 static_cast<long long>(state.figures.steps),
                 replay.record->ended ? "" : ", its last input (the record has no end line)");
}

}  // namespace

char RecordedLetter(int keycode) {
    if (keycode < ALLEGRO_KEY_A || keycode > ALLEGRO_KEY_Z) return 0;
    const char letter = static_cast<char>('A' + (keycode - ALLEGRO_KEY_A));
    return FindRecordedKey(letter) != nullptr ? letter : 0;
}

void RecordKey(AppState& state, int keycode) {
    if (state.recorder == nullptr) return;
    const char letter = RecordedLetter(keycode);
    if (letter == 0) return;
    // N while running does nothing, so there is nothing to record.
    if (FindRecordedKey(letter)->role == KeyRole::StepOnce && !state.paused) return;
    RecordedInput input;
    input.step = state.figures.steps;
    input.kind = InputKind::Key;
    input.key = letter;
    Write(state, input);
}

void RecordClick(AppState& state, unsigned button) {
    if (state.recorder == nullptr) return;
    RecordedInput input;
    input.step = state.figures.steps;
    input.kind = InputKind::Click;
    input.button = button;
    input.x = state.arena.mouseX;
    input.y = state.arena.mouseY;
    Write(state, input);
}

void RecordEnd(AppState& state) {
    if (state.recorder == nullptr) return;
    RecordedInput input;
    input.step = state.figures.steps;
    input.kind = InputKind::End;
    Write(state, input);
}

bool ReplayHoldsKey(const AppState& state, int keycode) {
    return ReplayHoldsClicks(state) && RecordedLetter(keycode) != 0;
}

bool ReplayHoldsClicks(const AppState& state) { return state.replay != nullptr && !state.replay->over; }

void PlayRecord(AppState& state) {
    ReplayCursor& replay = *state.replay;
    if (replay.over) return;
    const std::vector<RecordedInput>& inputs = replay.record->inputs;
    // Paused, one input at a time, so that each single step can be seen.
    if (state.paused && ++replay.ticksWaited >= kPausedReplayTicks && replay.next < inputs.size()) {
        replay.ticksWaited = 0;
        Play(state, inputs[replay.next++]);
    }
    // Running, everything due before the coming step, unless a P pauses the run on the way.
    if (!state.paused) replay.ticksWaited = 0;
    while (!state.paused && replay.next < inputs.size() && inputs[replay.next].step <= state.figures.steps) {
        Play(state, inputs[replay.next++]);
    }
    if (replay.next == inputs.size() && state.figures.steps == replay.record->steps) EndReplay(state);
}
