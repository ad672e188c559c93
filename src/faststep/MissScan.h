#pragma once

#include <cstdint>

#include "faststep/SlotMirror.h"

// The scan of the mirror that settles most pairs of a changed slot at once.

// Marks in `missed` (n bits, the rest of the last word clear) the slots
// m < n whose pair with slot k (a moderate one) certainly has no contact ahead:
// no relative acceleration, and the centres either recede along the line
// of centres or approach on a path that misses.
void ScanMisses(const SlotMirror& mir, int k, int n, std::uint64_t* missed);
// How many pairs the scan tries at once: one (portable), four (AVX2) or
// eight (AVX-512). Every width decides alike.
enum class ScanWidth { One, Four, Eight };
// The widest this processor runs, which ScanMisses takes.
ScanWidth WidestScan();
// ScanMisses at a given width, no wider than WidestScan().
void ScanMissesAs(ScanWidth width, const SlotMirror& mir, int k, int n, std::uint64_t* missed);
