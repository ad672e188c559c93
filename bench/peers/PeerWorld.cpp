/*
 * Maps a Peer value to its printable name or to a newly built world that the caller owns, and
 * finds the one acceleration an arena's moving circles share.
 */
#include "PeerWorld.h"

#include <stdexcept>

#include "Box2DWorld.h"
#include "ChipmunkWorld.h"

const char* PeerName(Peer peer) {
    switch (peer) {
        case Peer::Chipmunk: return "chipmunk";
        case Peer::Box2D: return "box2d";
    }
    return "?";
}

std::unique_ptr<PeerWorld> MakePeerWorld(Peer peer, const Arena& arena) {
    switch (peer) {
        case Peer::Chipmunk: return std::make_unique<ChipmunkWorld>(arena);
        case Peer::Box2D: return std::make_unique<Box2DWorld>(arena);
    }
    // Reached only by a value outside the enumerators.
    throw std::invalid_argument("unknown peer");
}

Vec2 CommonAcceleration(const Arena& arena) {
    bool found = false;
    Vec2 common(0.0, 0.0);
    for (std::uint32_t k = 0; k < arena.circleCount; ++k) {
        const Circle& c = arena.circles[k];
        if (c.fixed) continue;
        if (!found) {
            common = c.motion.acc;
            // The first moving circle sets the reference; later ones must equal it exactly, so (0,
            // -100) then (0, 100) throws.
            found = true;
        } else if (c.motion.acc.x != common.x || c.motion.acc.y != common.y) {
            throw std::invalid_argument("the moving circles do not share one acceleration");
        }
    }
    return common;
}
