#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "arena/Arena.h"
#include "geometry/OverlapScan.h"

// What a frame draws for the balls, after the walls' outlines: bodies and
// labels of entries, in the order they are painted. No Allegro here.

enum class DrawingKind : std::uint8_t {
    kBodyGreen,   // DrawBody in green
    kLabelWhite,  // the entry number in white
    kBodyRed,     // DrawBody in red: a circle that overlaps another
    kLabelBlue,   // the entry number in blue: a ball that overlaps another
};

struct Drawing {
    DrawingKind kind;
    std::uint32_t index;  // entry in arena.circles
};

inline bool operator==(Drawing a, Drawing b) { return a.kind == b.kind && a.index == b.index; }

// Calls visit(j) for every entry j in use, other than i, whose circle
// overlaps circle i, in increasing j: the loop over every circle.
template <class Visit>
void ForEachOverlap(const Arena& arena, std::uint32_t i, Visit&& visit) {
    for (std::uint32_t j = 0; j < arena.circleCount; ++j) {
        if (j != i && Overlaps(arena.circles[i], arena.circles[j])) visit(j);
    }
}

// The literal order: for each ball i, its green body and white label if it
// is active, then for each circle j it overlaps, red bodies of i and j and
// i's blue label. A pile of K balls gives K*K drawings. BallDrawings must
// paint the same picture as this literal order.
template <class Emit>
void LiteralBallDrawings(const Arena& arena, Emit&& emit) {
    for (std::uint32_t i = 4; i < arena.circleCount; ++i) {
        if (arena.circles[i].active) {
            emit(Drawing{DrawingKind::kBodyGreen, i});
            emit(Drawing{DrawingKind::kLabelWhite, i});
        }
        ForEachOverlap(arena, i, [&](std::uint32_t j) {
            emit(Drawing{DrawingKind::kBodyRed, i});
            emit(Drawing{DrawingKind::kBodyRed, j});
            emit(Drawing{DrawingKind::kLabelBlue, i});
        });
    }
}

// The drawings of the literal order that can still be seen, in that order,
// given the overlapping pairs (FindOverlaps over the entries in use).
// Bodies are opaque and a body's pixels depend only on the circle's
// position, velocity, acceleration and radius; labels are anti-aliased, so
// their edge pixels blend with what lies below and a label drawn twice is
// not the same as once. Hence:
//  - of the bodies of circles with the same geometry (one circle's green and
//    red body, or balls piled exactly on each other), only the last is drawn;
//  - a label is left out when a body of its ball's geometry follows it and
//    labelInsideBody(index) says its ink lies within that body;
//  - every other label is drawn as often as in the literal order, except
//    that of a run of the same label with nothing drawn between (a pile's
//    blue labels: the bodies between them are left out), at most
//    maxLabelRepeats are kept when it is not 0. Blending the same glyphs in
//    the same colour over a pixel again and again reaches a value that
//    another draw leaves as it is; LabelRepeatsThatCount (LabelRepeats.h)
//    measures after how many draws every pixel has.
// Linear in the entries plus the pairs (hashing the geometries), plus the
// drawings of the literal order it walks.
void BallDrawings(const Arena& arena, const std::vector<OverlapPair>& pairs,
                  const std::function<bool(std::uint32_t)>& labelInsideBody, std::vector<Drawing>& out,
                  std::uint32_t maxLabelRepeats = 0);
