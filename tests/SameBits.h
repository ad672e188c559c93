#pragma once

#include <cstring>

// Equal to the bit: NaN payloads and the sign of zero count.
inline bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
