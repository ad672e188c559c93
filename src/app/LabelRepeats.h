#pragma once

#include <cstdint>

// How often a label still counts when it is drawn over itself again and
// again, as a pile's blue labels are: anti-aliased edges blend with what lies
// below, so each draw can change a pixel, until the blend reaches a value
// that another draw leaves as it is.

// The most draws the measurement tries before it gives up.
constexpr std::uint32_t kMostLabelDraws = 512;

// After how many draws of the same label over itself, with nothing drawn
// between, a further one changes no pixel, on the kind of bitmap the target
// is (memory or display): measured once per kind, and again for another
// display, by blending every coverage a glyph can have, in white and in
// blue, over every value a channel can hold, until a draw changes nothing.
// 0 when that takes more than kMostLabelDraws draws.
std::uint32_t LabelRepeatsThatCount();
