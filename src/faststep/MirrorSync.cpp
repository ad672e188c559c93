// Keeping the slot mirror and the circles in step: a slot is mirrored when it
// changes, the whole mirror when a Step starts, and the circles get the
// mirror's motion back wherever code outside the passes may read them.

#include <cmath>
#include <cstring>

#include "faststep/Schedule.h"
#include "table/CollTable.h"

namespace {

// Slots whose values the scan of the mirror may take: all finite, and small
// enough that no square or product in it overflows or underflows.
bool Plain(const Circle* c) {
    if (c == nullptr) return false;
    const MotionState& m = c->motion;
    const double values[] = {m.pos.x, m.pos.y, m.vel.x, m.vel.y, m.acc.x, m.acc.y};
    for (double v : values) {
        if (!(std::fabs(v) < 1e15)) return false;  // NaN fails too
    }
    return c->radius <= 1e9;
}

}  // namespace

void CollTable::MirrorSlot(int k) {
    Schedule& s = *schedule_;
    SlotMirror& m = s.mirror;
    const Circle* c = slots[k];
    m.plain[k] = Plain(c);
    s.circleNewer[k] = 0;
    const std::uint8_t how = c == nullptr || !c->active ? kStill : m.plain[k] ? kMovedInMirror : kMovedInCircle;
    s.movedInCircle += (how == kMovedInCircle) - (m.motion[k] == kMovedInCircle);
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
    m.ax[k] = m.plain[k] ? motion.acc.x : NAN;
    m.ay[k] = m.plain[k] ? motion.acc.y : NAN;
    m.radius[k] = c->radius;
}

void CollTable::MirrorAllSlots() {
    Schedule& s = *schedule_;
    SlotMirror& m = s.mirror;
    const std::size_t n = slots.size();
    const std::size_t padded = static_cast<std::size_t>(SlotMirror::Padded(SlotCount()));
    for (auto* v : {&m.px, &m.py, &m.vx, &m.vy, &m.ax, &m.ay, &m.radius}) v->assign(padded, 0.0);
    for (auto* v : {&m.ax, &m.ay}) std::fill(v->begin() + static_cast<std::ptrdiff_t>(n), v->end(), NAN);
    m.plain.resize(n);
    m.motion.assign(n, kStill);
    m.occupied.assign((n + 63) / 64, 0);
    s.circleNewer.resize(n);
    s.movedInCircle = 0;
    s.circlesBehind = false;
    s.slotMark.resize(n, kSlotClean);
    s.epoch.resize(n, 0);
    s.rewritten.resize(n, 0);
    for (int k = 0; k < SlotCount(); ++k) MirrorSlot(k);
}

// At the start of a Step: circles may have been changed in any way between
// Steps, so each slot is mirrored again unless its circle still holds, bit
// for bit, what the mirror has for it (the common case: nothing touched it).
void CollTable::MirrorChangedSlots() {
    Schedule& s = *schedule_;
    const SlotMirror& m = s.mirror;
    if (m.plain.size() != slots.size()) {
        MirrorAllSlots();
        return;
    }
    // The bits of two doubles differ (a signed zero or NaN payload too).
    const auto differ = [](double x, double y) {
        std::uint64_t a, b;
        std::memcpy(&a, &x, sizeof a);
        std::memcpy(&b, &y, sizeof b);
        return a ^ b;
    };
    // One test for the seven values of a slot, on arrays taken once: this
    // runs for every slot of every Step. MirrorSlot writes into the arrays
    // but never moves them.
    const double *px = m.px.data(), *py = m.py.data(), *vx = m.vx.data(), *vy = m.vy.data();
    const double *ax = m.ax.data(), *ay = m.ay.data(), *radius = m.radius.data();
    const std::uint8_t *motion = m.motion.data(), *newer = s.circleNewer.data();
    const std::uint64_t* occupied = m.occupied.data();
    const int n = SlotCount();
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
        MirrorSlot(k);
        s.rewritten[k] = s.shifts.size();
    }
    s.circlesBehind = false;
}

// The circle of slot k gets the motion its mirror carries, unless a setter
// has changed it since (it is then the newer of the two).
void CollTable::WriteBack(int k) {
    const Schedule& s = *schedule_;
    const SlotMirror& m = s.mirror;
    if (m.motion[k] != kMovedInMirror || s.circleNewer[k]) return;
    MotionState& motion = slots[k]->motion;
    motion.pos = Vec2(m.px[k], m.py[k]);
    motion.vel = Vec2(m.vx[k], m.vy[k]);
}

void CollTable::WriteBackAll() {
    Schedule& s = *schedule_;
    if (!s.circlesBehind) return;
    for (int k = 0; k < SlotCount(); ++k) WriteBack(k);
    s.circlesBehind = false;
}
