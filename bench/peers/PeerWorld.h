#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "arena/Arena.h"
#include "geometry/Vec2.h"

// Another physics engine's world holding a copy of an Arena's circles, so that
// the same scene can be timed and measured in it.

enum class Peer { Chipmunk, Box2D };

const char* PeerName(Peer peer);

class PeerWorld {
public:
    virtual ~PeerWorld() = default;

    // One time step of the peer's own integrator and solver.
    virtual void Step(double dt) = 0;

    // Writes the bodies' positions and velocities back into the arena's
    // moving circles, which must be the ones the world was built from.
    virtual void CopyTo(Arena& arena) const = 0;

    // Pairs of bodies that began touching since the last call: the peer's
    // closest notion of our contacts. Called between steps, outside the timing.
    virtual std::int64_t TakeNewContacts() = 0;
};

// Fixed circles become static bodies, the others dynamic ones with the same
// position, velocity and radius; restitution 1 and friction 0 everywhere.
// The peers know only one gravity for the whole world, so every moving
// circle must have the same acceleration; throws std::invalid_argument if not.
std::unique_ptr<PeerWorld> MakePeerWorld(Peer peer, const Arena& arena);

// The acceleration shared by every moving circle; (0, 0) when there is none.
// Throws std::invalid_argument when two moving circles differ.
Vec2 CommonAcceleration(const Arena& arena);
