#pragma once

#include <allegro5/allegro.h>

#include <cstdint>

#include "arena/Arena.h"
#include "app/Figures.h"
#include "scenes/Options.h"
#include "scenes/Physics.h"
#include "scenes/Record.h"
#include "scenes/Scenes.h"

struct ReplayCursor;  // app/DemoRecord.h

// Everything the event loop reads and writes. No Allegro object lives here,
// so tests can drive the loop with hand-made events and no display.
struct AppState {
    Arena arena;
    bool clearEachFrame = true;       // false leaves trails: the picture is not cleared between frames
    std::int32_t ticksSinceFrame = 0;  // timer events handled since the last drawn frame
    bool redraw = false;               // draw a frame after the current batch
    bool quit = false;                 // end after the current batch
    bool paused = false;               // ticks neither step the world nor draw
    bool showFigures = false;          // the figures line under the escape counter
    Shown shown;                       // arrows and numbers shown or hidden (V, A, L)
    bool inspect = false;              // the ball under the pointer and its next contact (I)
    bool showPhysics = false;          // the physics panel (G)
    DriftWindow drift;                 // the energy drift of the last simulated minute, kept for the panel
    ClickFeeder clicks{0, 0};          // the clicks scene's own clicks
    LiveFigures figures;
    RecordWriter* recorder = nullptr;  // --record: where the inputs go as they come
    ReplayCursor* replay = nullptr;    // --replay: the record that drives the run
};

// Builds the scene the options name, as arena-sim does, and starts the figures.
void StartScene(AppState& state, const Options& options);

// One step of 1/60 s: first the clicks scene's click due before it, on
// arena-sim's schedule, then Step, timed for the figures, and the energy
// drift it leaves.
void StepWorld(AppState& state);

// Acts on one event: Escape or a window close asks to quit, R toggles the
// clearing and asks for a frame, a timer tick asks for a frame and steps the
// world only if it is the first tick since the last frame, mouse movement
// keeps the pointer position, buttons 1 and 2 launch a ball of radius 50 or 10.
// P pauses and resumes, N steps once while paused, S shows or hides the
// figures line, V, A and L hide or show the velocity arrows, the acceleration
// arrows and the numbers, I turns inspect mode on or off, G shows or hides
// the physics panel; each asks for a frame. While paused a tick is only
// counted, and a launch, or a pointer move in inspect mode, asks for a frame
// itself. Everything else is ignored.
void HandleEvent(AppState& state, const ALLEGRO_EVENT& event);

// Whether the frame shows something that follows the pointer (inspect mode).
inline bool FollowsPointer(const AppState& state) { return state.inspect; }

// Shows or hides a panel (I, G) and asks for a frame: what a panel shows
// appears at once, also while paused, and the world does not move.
void TogglePanel(AppState& state, bool& shown);

// What a key press and a press of button 1 or 2 do, whether the user or a
// record made them.
void HandleKey(AppState& state, int keycode);
void HandleClick(AppState& state, unsigned button);

enum class BatchOutcome { kQuit, kDraw, kWait };

// Handles events until the source is empty after one has been handled. Waits
// for the first one if there is none. Events that follow a quit request in the
// same batch are still handled.
//   source.Wait(ALLEGRO_EVENT&) blocks until it fills in the next event;
//   source.Empty() tells whether another event is waiting.
template <class EventSource>
BatchOutcome HandleBatch(AppState& state, EventSource& source) {
    state.redraw = false;
    state.quit = false;
    do {
        ALLEGRO_EVENT event;
        source.Wait(event);
        HandleEvent(state, event);
    } while (!source.Empty());
    if (state.quit) return BatchOutcome::kQuit;
    return state.redraw ? BatchOutcome::kDraw : BatchOutcome::kWait;
}

// The program's loop: a frame first, before any event, then batches of
// events; a frame after each batch that asked for one. Ticks that piled up
// while a frame was drawn are counted and dropped rather than caught up.
// Returns the exit status, 0, once a batch asked to quit.
template <class EventSource, class DrawFn>
int RunEventLoop(AppState& state, EventSource& source, DrawFn&& draw) {
    for (;;) {
        draw(static_cast<const AppState&>(state));
        state.ticksSinceFrame = 0;
        BatchOutcome outcome;
        do {
            outcome = HandleBatch(state, source);
        } while (outcome == BatchOutcome::kWait);
        if (outcome == BatchOutcome::kQuit) return 0;
    }
}
