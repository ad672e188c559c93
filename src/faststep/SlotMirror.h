#pragma once

#include <cstdint>
#include <vector>

// How a slot's circle is moved in a pass.
enum SlotMotion : std::uint8_t {
    kStill = 0,          // empty slot or inactive circle: not moved
    kMovedInMirror = 1,  // moderate and active: moved in the mirror, the circle written back later
    kMovedInCircle = 2,  // active, not moderate: moved on the circle itself, then copied
};

// Every slot's circle as plain arrays: the scan that proves most pairs of a
// changed slot contact-free reads them, and during a fast Step they carry
// the motion of the moderate circles, which are written back only when
// something outside the pass loop may read them. Reloaded from the circles
// at the start of a Step and for every changed slot.
struct SlotMirror {
    // The acceleration of a slot that is not moderate is NaN here, so that no
    // pair with it looks free of relative acceleration to the scan. The
    // arrays run on to a multiple of eight slots, with a NaN acceleration
    // past the last slot, so that the scan's widest loop takes every slot.
    std::vector<double> px, py, vx, vy, ax, ay, radius;
    static int Padded(int n) { return (n + 7) / 8 * 8; }
    // 1 when the slot holds a circle whose values are all finite and of a
    // size the scan's error bounds allow; otherwise its pairs are decided
    // one by one.
    std::vector<std::uint8_t> moderate;
    std::vector<std::uint8_t> motion;  // SlotMotion per slot
    std::vector<std::uint64_t> occupied;  // bit k % 64 of word k / 64: slot k holds a circle
    // Scratch: bit m % 64 of word m / 64 set when the pair with slot m is
    // proved contact-free.
    std::vector<std::uint64_t> missed;
};

// Moves slots 0 to n-1 of the mirror by t, with the operations of
// AdvanceCircle in the same order, so that each result is the circle's own
// to the bit. Slots that are not kMovedInMirror get values nobody reads.
void AdvanceMirror(SlotMirror& mir, int n, double t);
