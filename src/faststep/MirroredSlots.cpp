#include "faststep/MirroredSlots.h"

#include <cmath>
#include <cstring>

#include "step/AdvanceCircle.h"

namespace {

// Slots whose values the scan of the mirror may take: all finite, and small
// enough that no square or product in it overflows or underflows.
bool Moderate(const Circle* c) {
    if (c == nullptr) return false;
    const MotionState& m = c->motion;
    const double values[] = {m.pos.x, m.pos.y, m.vel.x, m.vel.y, m.acc.x, m.acc.y};
    for (double v : values) {
        if (!(std::fabs(v) < 1e15)) return false;  // NaN fails too
    }
    return c->radius <= 1e9;
}

}  // namespace

void MirroredSlots::Mirror(int k, const Circle* c) {
    SlotMirror& m = mirror;
    m.moderate[k] = Moderate(c);
    circleNewer[k] = 0;
    const std::uint8_t how = c == nullptr || !c->active ? kStill : m.moderate[k] ? kMovedInMirror : kMovedInCircle;
    movedInCircle += (how == kMovedInCircle) - (m.motion[k] == kMovedInCircle);
    m.motion[k] = how;
    const std::uint64_t bit = std::uint64_t{1} << (k % 64);
    m.occupied[k / 64] = c != nullptr ? m.occupied[k / 64] | bit : m.occupied[k / 64] & ~bit;
    if (c == nullptr) return;
    m.px[k] = c->motion.pos.x;
    m.py[k] = c->motion.pos.y;
    // An inactive circle stays put, and its pairs are timed so.
    const MotionState rest;
    const MotionState& motion = c->active ? c->motion : rest;
    m.vx[k] = motion.vel.x;
    m.vy[k] = motion.vel.y;
    m.ax[k] = m.moderate[k] ? motion.acc.x : NAN;
    m.ay[k] = m.moderate[k] ? motion.acc.y : NAN;
    m.radius[k] = c->radius;
}

void MirroredSlots::MirrorAll(const std::vector<Circle*>& slots) {
    SlotMirror& m = mirror;
    const std::size_t n = slots.size();
    const std::size_t padded = static_cast<std::size_t>(SlotMirror::Padded(static_cast<int>(n)));
    for (auto* v : {&m.px, &m.py, &m.vx, &m.vy, &m.ax, &m.ay, &m.radius}) v->assign(padded, 0.0);
    for (auto* v : {&m.ax, &m.ay}) std::fill(v->begin() + static_cast<std::ptrdiff_t>(n), v->end(), NAN);
    m.moderate.resize(n);
    m.motion.assign(n, kStill);
    m.occupied.assign((n + 63) / 64, 0);
    circleNewer.resize(n);
    movedInCircle = 0;
    circlesBehind = false;
    rewritten.resize(n, 0);
    for (std::size_t k = 0; k < n; ++k) Mirror(static_cast<int>(k), slots[k]);
}

// Circles may have been changed in any way between Steps, so each slot is
// mirrored again unless its circle still holds, bit for bit, what the mirror
// has for it (the common case: nothing touched it).
void MirroredSlots::MirrorChanged(const std::vector<Circle*>& slots, std::uint64_t shiftCount) {
    const SlotMirror& m = mirror;
    // The bits of two doubles differ (a signed zero or NaN payload too).
    const auto differ = [](double x, double y) {
        std::uint64_t a, b;
        std::memcpy(&a, &x, sizeof a);
        std::memcpy(&b, &y, sizeof b);
        return a ^ b;
    };
    // One test for the seven values of a slot, on arrays taken once: this
    // runs for every slot of every Step. Mirror writes into the arrays but
    // never moves them.
    const double *px = m.px.data(), *py = m.py.data(), *vx = m.vx.data(), *vy = m.vy.data();
    const double *ax = m.ax.data(), *ay = m.ay.data(), *radius = m.radius.data();
    const std::uint8_t *motion = m.motion.data(), *newer = circleNewer.data();
    const std::uint64_t* occupied = m.occupied.data();
    const int n = static_cast<int>(slots.size());
    for (int k = 0; k < n; ++k) {
        const Circle* c = slots[k];
        if (c == nullptr && !((occupied[k / 64] >> (k % 64)) & 1)) continue;
        if (c != nullptr && motion[k] == kMovedInMirror && !newer[k] && c->active) {
            const MotionState& mo = c->motion;
            const std::uint64_t changed = differ(mo.pos.x, px[k]) | differ(mo.pos.y, py[k]) |
                                          differ(mo.vel.x, vx[k]) | differ(mo.vel.y, vy[k]) |
                                          differ(mo.acc.x, ax[k]) | differ(mo.acc.y, ay[k]) |
                                          differ(c->radius, radius[k]);
            if (changed == 0) continue;
        }
        Mirror(k, c);
        rewritten[k] = shiftCount;
    }
    circlesBehind = false;
}

void MirroredSlots::WriteBack(const std::vector<Circle*>& slots, int k) const {
    const SlotMirror& m = mirror;
    if (m.motion[k] != kMovedInMirror || circleNewer[k]) return;
    MotionState& motion = slots[k]->motion;
    motion.pos = Vec2(m.px[k], m.py[k]);
    motion.vel = Vec2(m.vx[k], m.vy[k]);
}

void MirroredSlots::WriteBackAll(const std::vector<Circle*>& slots) {
    if (!circlesBehind) return;
    const int n = static_cast<int>(slots.size());
    for (int k = 0; k < n; ++k) WriteBack(slots, k);
    circlesBehind = false;
}

void MirroredSlots::Advance(const std::vector<Circle*>& slots, double t) {
    SlotMirror& mir = mirror;
    const int n = static_cast<int>(slots.size());
    AdvanceMirror(mir, n, t);
    if (movedInCircle > 0) {
        for (int k = 0; k < n; ++k) {
            if (mir.motion[k] != kMovedInCircle) continue;
            Circle& c = *slots[k];
            AdvanceCircle(c, t);
            mir.px[k] = c.motion.pos.x;
            mir.py[k] = c.motion.pos.y;
            mir.vx[k] = c.motion.vel.x;
            mir.vy[k] = c.motion.vel.y;
        }
    }
    circlesBehind = true;
}
