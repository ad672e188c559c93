#pragma once

#include <cstdint>
#include <vector>

#include "faststep/SlotMirror.h"
#include "geometry/Circle.h"

// The slot mirror kept in step with the circles. A slot is mirrored when it
// changes, every changed one when a Step starts, and during a fast Step the
// moderate circles move in the mirror only: they get its motion back wherever
// code outside the passes may read them.
struct MirroredSlots {
    SlotMirror mirror;
    // Per slot: changed through a setter since it was last mirrored, so the
    // circle holds its newest state and the mirror does not.
    std::vector<std::uint8_t> circleNewer;
    int movedInCircle = 0;       // slots that are kMovedInCircle
    bool circlesBehind = false;  // some kMovedInMirror circle lags its mirror
    // Per slot: the number of shifts when the start of a Step last found its
    // circle changed by a direct write, which moves it off the path its
    // deferred pairs were bounded on.
    std::vector<std::uint64_t> rewritten;

    // Copies the circle of slot k (null: an empty slot).
    void Mirror(int k, const Circle* circle);
    // Sizes the mirror for the slots and copies them all.
    void MirrorAll(const std::vector<Circle*>& slots);
    bool Fits(const std::vector<Circle*>& slots) const { return mirror.moderate.size() == slots.size(); }
    // At the start of a Step, on a mirror that fits: mirrors again every slot
    // whose circle no longer holds what the mirror has, noting `shiftCount`
    // as the shift from which it was rewritten.
    void MirrorChanged(const std::vector<Circle*>& slots, std::uint64_t shiftCount);

    // The circle of slot k gets the motion its mirror carries, unless a
    // setter has changed it since (it is then the newer of the two).
    void WriteBack(const std::vector<Circle*>& slots, int k) const;
    void WriteBackAll(const std::vector<Circle*>& slots);

    // Moves every active circle by t: the moderate ones in the mirror, the
    // others on the circle itself, then copied.
    void Advance(const std::vector<Circle*>& slots, double t);

    MotionState Motion(int k) const {
        const SlotMirror& m = mirror;
        return MotionState{Vec2(m.px[k], m.py[k]), Vec2(m.vx[k], m.vy[k]), Vec2(m.ax[k], m.ay[k])};
    }
};
