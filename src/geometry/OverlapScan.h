#pragma once

#include <cstdint>
#include <vector>

#include "geometry/Circle.h"

// Two entries whose circles overlap; a < b.
struct OverlapPair {
    std::uint32_t a;
    std::uint32_t b;
};

// Replaces `pairs` with every pair a < b of circles[0 .. count) for which
// Overlaps(circles[a], circles[b]) holds, in no particular order: exactly the
// pairs a loop over all pairs would find, each once.
//
// A grid prunes the candidates; each candidate is still decided by Overlaps.
// The cell size follows the radii of the many: circles much larger than a
// cell (the walls), those with a negative or non-finite radius or position,
// and those some two billion cells away, are tested against every circle
// instead. Cost: a sort of the circles plus the candidates in neighbouring
// cells.
void FindOverlaps(const Circle* circles, std::uint32_t count, std::vector<OverlapPair>& pairs);
