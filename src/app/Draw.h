#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>

#include <cstdint>
#include <functional>
#include <string>

#include "arena/Arena.h"
#include "app/BallDrawings.h"
#include "app/Shown.h"
#include "geometry/Circle.h"
#include "geometry/Vec2.h"

// Set once at start-up, used by every frame.
extern ALLEGRO_FONT* textFont;      // the labels and the escape counter
extern ALLEGRO_FONT* figuresFont;   // the figures line: the same face, smaller
extern ALLEGRO_BITMAP* frameBitmap;  // the window's picture, kept between frames for trails

// The literal order, one Allegro call per line, outline, disc and label:
// the picture the batched drawing (DrawScene) must paint to the pixel.

// Shaft from `from` to `to` and two head strokes, one tenth of its length,
// each 60 degrees off the shaft. Thickness 3.
void DrawArrow(Vec2 from, Vec2 to, ALLEGRO_COLOR colour);

// Black disc, outline in the colour, green velocity and magenta acceleration
// arrows, both to scale (one second's worth), each unless hidden.
void DrawBody(const Circle& circle, ALLEGRO_COLOR colour, const Shown& shown = Shown());

// Outline in the colour and a blue velocity arrow; the walls are drawn so.
void DrawOutline(const Circle& circle, ALLEGRO_COLOR colour, const Shown& shown = Shown());

// The entry number, centred on the circle's centre.
void DrawLabel(const Circle& circle, std::uint32_t index, ALLEGRO_COLOR colour);

// The walls' outlines, then the balls in the literal order, every overlap
// tested against every circle: a pile of K balls costs K*K bodies.
void DrawSceneLiteral(const Arena& arena, const Shown& shown = Shown());

// Whether every pixel ball `index`'s label can touch is painted by the
// ball's own filled disc.
bool LabelInsideBody(const Arena& arena, std::uint32_t index);

// A frame whose labels and geometry alternate more often than this draws its
// geometry textured, so that all share one call (see FrameBatch).
constexpr int kMostSeparateRuns = 256;

// The same picture, batched: the walls, then the balls' bodies and labels,
// each drawing that can still be seen once (see BallDrawings; of a run of
// one label, as many as LabelRepeatsThatCount in LabelRepeats.h), overlapping
// pairs found by FindOverlaps, gathered in a FrameBatch and drawn in a few
// calls (one where labels and geometry alternate more than
// kMostSeparateRuns times, else one per run of either). Returns the number of
// calls.
int DrawScene(const Arena& arena, const Shown& shown = Shown());

// One line of text in yellow, centred under the escape counter.
void DrawFiguresLine(const std::string& text);

// Draws the whole scene into frameBitmap (clearing it first only when
// clearEachFrame is set), with the figures line when there is one, copies it
// to the display's back buffer, draws the overlay there when there is one,
// and flips. The overlay is not kept in frameBitmap, so trails never keep it.
void DrawFrame(ALLEGRO_DISPLAY* display, const Arena& arena, bool clearEachFrame,
               const std::string& figuresLine = "", const Shown& shown = Shown(),
               const std::function<void()>& overlay = nullptr);
