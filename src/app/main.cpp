// The demo: one 1024 x 768 window, a 60 Hz timer that steps the world, mouse
// clicks that launch balls, R for trails, Escape or closing the window to end.
// P, N and S pause, step and show the figures line; V, A and L hide or show
// the velocity arrows, the acceleration arrows and the numbers; I inspects
// the ball under the pointer; G shows the physics panel; the command line
// picks one of arena-sim's scenes, and --record and --replay write and play
// the run's inputs.

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_primitives.h>
#include <allegro5/allegro_ttf.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "arena/Arena.h"
#include "app/DemoRecord.h"
#include "app/Draw.h"
#include "app/EventLoop.h"
#include "app/FontFile.h"
#include "app/PointedBallDraw.h"
#include "app/PhysicsPanel.h"
#include "scenes/Options.h"
#include "scenes/Record.h"

namespace {

struct QueueSource {
    ALLEGRO_EVENT_QUEUE* queue;
    void Wait(ALLEGRO_EVENT& event) { al_wait_for_event(queue, &event); }
    bool Empty() { return al_is_event_queue_empty(queue); }
};

}  // namespace

int main(int argc, char** argv) {
    // Before Allegro starts: a bad command line opens no window.
    const ParseResult parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), Program::ArenaDemo);
    if (!parsed.ok) {
        std::fprintf(stderr, "arena-demo: %s\n\n%s", parsed.error.c_str(), Usage(Program::ArenaDemo).c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(Usage(Program::ArenaDemo).c_str(), stdout);
        return 0;
    }
    // A record to replay is read and checked whole, and a record to write is
    // created, before any window opens.
    Options options = parsed.options;
    RecordRead replay;
    if (!options.replay.empty()) {
        replay = ReadRecord(options.replay);
        if (!replay.ok) {
            std::fprintf(stderr, "arena-demo: %s\n", replay.error.c_str());
            return 2;
        }
        options = replay.record.options;
    }
    RecordWriter recorder;
    if (!options.record.empty() && !recorder.Open(options.record, options)) {
        std::fprintf(stderr, "arena-demo: %s\n", recorder.Error().c_str());
        return 2;
    }

    if (!al_init()) return 1;
    if (!al_init_primitives_addon()) return 2;
    if (!al_init_font_addon() || !al_init_ttf_addon()) return 3;
    if (!al_install_keyboard() || !al_install_mouse()) return 10;

    al_set_new_display_flags(ALLEGRO_WINDOWED | ALLEGRO_OPENGL);
    ALLEGRO_DISPLAY* display = al_create_display(kScreenWidth, kScreenHeight);
    ALLEGRO_EVENT_QUEUE* queue = al_create_event_queue();
    ALLEGRO_TIMER* timer = al_create_timer(1.0 / 60.0);
    const std::string font = DemoFontPath();
    textFont = al_load_ttf_font(font.c_str(), -36, 0);
    figuresFont = al_load_ttf_font(font.c_str(), -20, 0);
    // After the display, so that the bitmap belongs to it.
    frameBitmap = al_create_bitmap(kScreenWidth, kScreenHeight);
    // Whatever was created is left to Allegro's shutdown at exit.
    if (display == nullptr || queue == nullptr || timer == nullptr || textFont == nullptr ||
        figuresFont == nullptr || frameBitmap == nullptr) {
        std::printf("Setup incomplete.\n");
        return 1;
    }

    al_register_event_source(queue, al_get_display_event_source(display));
    al_register_event_source(queue, al_get_timer_event_source(timer));
    al_register_event_source(queue, al_get_keyboard_event_source());
    al_register_event_source(queue, al_get_mouse_event_source());

    // Lives until main returns: the table is destroyed before the circles it points to.
    AppState state;
    StartScene(state, options);
    ReplayCursor replayCursor;
    replayCursor.record = &replay.record;
    if (replay.ok) state.replay = &replayCursor;
    if (!options.record.empty()) state.recorder = &recorder;

    al_show_mouse_cursor(display);
    al_start_timer(timer);

    QueueSource source{queue};
    const int status = RunEventLoop(state, source, [display, &state](const AppState& s) {
        std::string figures;
        if (s.showFigures) {
            FiguresLine line = ReadFigures(s.figures, s.arena);
            line.shown = s.shown;
            figures = FormatFigures(line, s.paused);
        }
        std::function<void()> overlay;
        if (s.inspect || s.showPhysics) {
            const double now = static_cast<double>(s.figures.steps) * kFrameTime;
            // The inspected ball's panel goes on top: it follows the pointer.
            overlay = [&s, now] {
                if (s.showPhysics) DrawPhysicsPanel(s.arena, s.drift, now);
                if (s.inspect) DrawPointedBallView(ViewPointedBall(s.arena, s.arena.mouseX, s.arena.mouseY, now));
            };
        }
        DrawFrame(display, s.arena, s.clearEachFrame, figures, s.shown, overlay);
        // The frame rate counts frames as they are shown.
        NoteFrame(state.figures, al_get_time());
    });
    RecordEnd(state);
    return status;
}
