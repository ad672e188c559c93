#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "arena/Arena.h"
#include "app/Shown.h"

// The demo's live figures: what the engine did over the last simulated
// second, and how far the energy has drifted. No Allegro here.

constexpr int kFigureSteps = 60;  // one simulated second of steps
constexpr int kFigureFrames = 60;  // frames the frame rate is taken over

struct LiveFigures {
    std::int64_t steps = 0;          // steps taken since the scene was built
    double energyReference = 0.0;    // the starting energy plus what each added ball brought
    // The last kFigureSteps steps, a ring indexed by step number.
    std::array<double, kFigureSteps> stepSeconds{};  // wall time inside Step
    std::array<int, kFigureSteps> stepContacts{};    // pairs gathered by Step
    // When the last kFigureFrames frames were shown (steady-clock seconds), a
    // ring indexed by frame number.
    std::int64_t frames = 0;
    std::array<double, kFigureFrames> frameTimes{};
};

// Starts counting from the arena's present state.
void StartFigures(LiveFigures& figures, const Arena& arena);
void NoteStep(LiveFigures& figures, double seconds, int contacts);
// A ball brings its own energy into the world: arena-sim counts it so too.
void NoteBallAdded(LiveFigures& figures, const Circle& ball);
// A frame was shown at `seconds` on a steady clock.
void NoteFrame(LiveFigures& figures, double seconds);

struct FiguresLine {
    int balls = 0;
    double simulatedSeconds = 0.0;
    int recentSteps = 0;             // steps the two figures below cover, at most kFigureSteps
    double meanStepSeconds = 0.0;    // over the recent steps
    int recentContacts = 0;          // in the recent steps
    double energyDrift = 0.0;        // (E - E_ref) / E_ref, as arena-sim reports it
    double framesPerSecond = 0.0;    // over the last kFigureFrames frames; 0 before the second frame
    Shown shown;                     // what the frames show: the line names what is hidden
};

FiguresLine ReadFigures(const LiveFigures& figures, const Arena& arena);

// One line of text, e.g. "493 balls   t 12.35 s   Step 4.21 ms   812 contacts/s   drift -3.12e-04
// 58.3 fps", then "   hidden: velocities, accelerations, numbers" for what is hidden, and
// "   paused".
std::string FormatFigures(const FiguresLine& line, bool paused);

// The line cut into rows that fit `width`, each of as many whole figures
// (the parts between the three-space gaps) as fit; a figure wider than
// `width` has a row of its own. `measure` gives a text's width as drawn.
std::vector<std::string> FitFigures(const std::string& text, float width,
                                    const std::function<float(const std::string&)>& measure);
