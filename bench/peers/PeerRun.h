#pragma once

#include <cstdint>

#include "PeerWorld.h"
#include "arena/Arena.h"
#include "scenes/Run.h"

// Steps a peer's world `steps` times by 1/60 s and fills arena-sim's summary
// from the arena, whose moving circles are refreshed from the peer's bodies
// after every step. The arena must hold the scene the world was built from,
// Its scene and seed fields are left to the caller.
//
// passes is 0: the peers have no notion of it. contacts counts the pairs that
// began touching (PeerWorld::TakeNewContacts). wall_seconds is the time spent
// inside the peer's Step alone.
Summary RunPeer(PeerWorld& world, Arena& arena, std::int64_t steps);
