#include "app/EventLoop.h"

#include <chrono>

#include "app/DemoRecord.h"
#include "scenes/Measure.h"

void StartScene(AppState& state, const Options& options) {
    BuildScene(state.arena, options);
    state.clicks = ClickFeeder(options.scene == Scene::Clicks ? options.balls : 0, options.seed);
    StartFigures(state.figures, state.arena);
    state.showFigures = options.stats;
    state.drift = DriftWindow();
    NoteDrift(state.drift, 0.0, 0.0);
}

void StepWorld(AppState& state) {
    using Clock = std::chrono::steady_clock;
    Arena& arena = state.arena;
    // The scene aims its clicks by moving the pointer; the user's pointer is put back.
    const std::int32_t mouseX = arena.mouseX;
    const std::int32_t mouseY = arena.mouseY;
    if (state.clicks.BeforeStep(arena, state.figures.steps) > 0) {
        NoteBallAdded(state.figures, arena.circles[arena.circleCount - 1]);
    }
    arena.mouseX = mouseX;
    arena.mouseY = mouseY;

    const Clock::time_point start = Clock::now();
    const int contacts = arena.table.Step(kFrameTime);
    NoteStep(state.figures, std::chrono::duration<double>(Clock::now() - start).count(), contacts);
    // Kept with the panel hidden too, so that it shows the last minute as soon as it opens.
    NoteDrift(state.drift, static_cast<double>(state.figures.steps) * kFrameTime,
              EnergyDrift(TotalEnergy(arena), state.figures.energyReference));
}

void TogglePanel(AppState& state, bool& shown) {
    shown = !shown;
    state.redraw = true;
}

namespace {

void Launch(AppState& state, double radius) {
    // A full array makes AddBall refuse; the click is then simply lost.
    if (AddBall(state.arena, radius)) {
        NoteBallAdded(state.figures, state.arena.circles[state.arena.circleCount - 1]);
    }
}

}  // namespace

void HandleKey(AppState& state, int keycode) {
    switch (keycode) {
        case ALLEGRO_KEY_ESCAPE:
            state.quit = true;
            break;
        case ALLEGRO_KEY_R:
            state.clearEachFrame = !state.clearEachFrame;
            state.redraw = true;
            break;
        case ALLEGRO_KEY_P:
            state.paused = !state.paused;
            state.redraw = true;
            break;
        case ALLEGRO_KEY_N:
            if (state.paused) {
                StepWorld(state);
                state.redraw = true;
            }
            break;
        case ALLEGRO_KEY_S:
            state.showFigures = !state.showFigures;
            state.redraw = true;
            break;
        case ALLEGRO_KEY_V:
            state.shown.velocities = !state.shown.velocities;
            state.redraw = true;
            break;
        case ALLEGRO_KEY_A:
            state.shown.accelerations = !state.shown.accelerations;
            state.redraw = true;
            break;
        case ALLEGRO_KEY_L:
            state.shown.labels = !state.shown.labels;
            state.redraw = true;
            break;
        case ALLEGRO_KEY_I:
            TogglePanel(state, state.inspect);
            break;
        case ALLEGRO_KEY_G:
            TogglePanel(state, state.showPhysics);
            break;
        default:
            break;
    }
}

void HandleClick(AppState& state, unsigned button) {
    Launch(state, button == 1 ? 50 : 10);
    // Running, the next tick shows the ball; paused, no tick will.
    if (state.paused) state.redraw = true;
}

void HandleEvent(AppState& state, const ALLEGRO_EVENT& event) {
    switch (event.type) {
        case ALLEGRO_EVENT_DISPLAY_CLOSE:
            state.quit = true;
            break;
        case ALLEGRO_EVENT_KEY_DOWN:
            // KEY_DOWN only: the KEY_CHAR that follows each press would toggle R back.
            if (ReplayHoldsKey(state, event.keyboard.keycode)) break;
            RecordKey(state, event.keyboard.keycode);
            HandleKey(state, event.keyboard.keycode);
            break;
        case ALLEGRO_EVENT_TIMER:
            state.ticksSinceFrame += 1;
            if (state.replay != nullptr) PlayRecord(state);
            // Paused, nothing changes with time: no step and no frame.
            if (state.paused) break;
            state.redraw = true;
            // One step per frame at most: simulated time falls behind rather than
            // being caught up in several steps after a slow frame.
            if (state.ticksSinceFrame == 1) StepWorld(state);
            break;
        case ALLEGRO_EVENT_MOUSE_AXES:
            state.arena.mouseX = event.mouse.x;
            state.arena.mouseY = event.mouse.y;
            // Running, the next tick shows what follows the pointer; paused, no tick will.
            if (state.paused && FollowsPointer(state)) state.redraw = true;
            break;
        case ALLEGRO_EVENT_MOUSE_BUTTON_DOWN:
            if (event.mouse.button != 1 && event.mouse.button != 2) break;
            if (ReplayHoldsClicks(state)) break;
            RecordClick(state, event.mouse.button);
            HandleClick(state, event.mouse.button);
            break;
        default:
            break;
    }
}
