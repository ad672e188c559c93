#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>

#include <cstdint>
#include <string>

#include "Arena/Arena.h"
#include "geometry/Circle.h"
#include "geometry/Vec2.h"

// Set once at start-up, used by every frame.
extern ALLEGRO_FONT* textFont;      // the labels and the escape counter
extern ALLEGRO_FONT* figuresFont;   // the figures line: the same face, smaller
extern ALLEGRO_BITMAP* frameBitmap;  // 1024 x 768 picture, kept between frames for trails

// Shaft from `from` to `to` and two head strokes, one tenth of its length,
// each 60 degrees off the shaft. Thickness 3.
void DrawArrow(Vec2 from, Vec2 to, ALLEGRO_COLOR colour);

// Black disc, outline in the colour, green velocity and magenta acceleration
// arrows, both to scale (one second's worth).
void DrawBody(const Circle& circle, ALLEGRO_COLOR colour);

// Outline in the colour and a blue velocity arrow; the walls are drawn so.
void DrawOutline(const Circle& circle, ALLEGRO_COLOR colour);

// The entry number, centred on the circle's centre.
void DrawLabel(const Circle& circle, std::uint32_t index, ALLEGRO_COLOR colour);

// Calls visit(j) for every entry j in use, other than i, whose circle overlaps
// circle i. No spatial index: every frame tests each ball against everything.
template <class Visit>
void ForEachOverlap(const Arena& arena, std::uint32_t i, Visit&& visit) {
    for (std::uint32_t j = 0; j < arena.circleCount; ++j) {
        if (j != i && Overlaps(arena.circles[i], arena.circles[j])) visit(j);
    }
}

// One line of text in yellow, centred under the escape counter.
void DrawFiguresLine(const std::string& text);

// Draws the whole scene into frameBitmap (clearing it first only when
// clearEachFrame is set), with the figures line when there is one, copies it
// to the display's back buffer and flips.
void DrawFrame(ALLEGRO_DISPLAY* display, const Arena& arena, bool clearEachFrame,
               const std::string& figuresLine = "");
