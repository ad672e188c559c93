#include "app/EventLoop.h"

void HandleEvent(AppState& state, const ALLEGRO_EVENT& event) {
    switch (event.type) {
        case ALLEGRO_EVENT_DISPLAY_CLOSE:
            state.quit = true;
            break;
        case ALLEGRO_EVENT_KEY_DOWN:
            // KEY_DOWN only: the KEY_CHAR that follows each press would toggle R back.
            if (event.keyboard.keycode == ALLEGRO_KEY_ESCAPE) {
                state.quit = true;
            } else if (event.keyboard.keycode == ALLEGRO_KEY_R) {
                state.clearEachFrame = !state.clearEachFrame;
                state.redraw = true;
            }
            break;
        case ALLEGRO_EVENT_TIMER:
            state.ticksSinceFrame += 1;
            state.redraw = true;
            // One step per frame at most: simulated time falls behind rather than
            // being caught up in several steps after a slow frame.
            if (state.ticksSinceFrame == 1) state.arena.table.Step(1.0 / 60.0);
            break;
        case ALLEGRO_EVENT_MOUSE_AXES:
            state.arena.mouseX = event.mouse.x;
            state.arena.mouseY = event.mouse.y;
            break;
        case ALLEGRO_EVENT_MOUSE_BUTTON_DOWN:
            // A full array makes AddBall refuse; the click is then simply lost.
            if (event.mouse.button == 1) {
                AddBall(state.arena, 50);
            } else if (event.mouse.button == 2) {
                AddBall(state.arena, 10);
            }
            break;
        default:
            break;
    }
}
