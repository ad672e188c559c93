#pragma once

#include <chipmunk/chipmunk.h>

#include <cstdint>
#include <vector>

#include "PeerWorld.h"

// Chipmunk 7 in the arena's own units (pixels, seconds), its solver settings
// left at the library's defaults apart from what the scene dictates.
class ChipmunkWorld : public PeerWorld {
public:
    explicit ChipmunkWorld(const Arena& arena);
    ~ChipmunkWorld() override;
    ChipmunkWorld(const ChipmunkWorld&) = delete;
    ChipmunkWorld& operator=(const ChipmunkWorld&) = delete;

    void Step(double dt) override;
    void CopyTo(Arena& arena) const override;
    std::int64_t TakeNewContacts() override;

private:
    struct Ball {
        std::uint32_t entry;  // index of the circle in the arena
        cpBody* body;
    };

    void AddWall(const Circle& circle);
    void AddBall(std::uint32_t entry, const Circle& circle);
    cpShape* AddShape(cpShape* shape);

    cpSpace* space_;
    std::vector<Ball> balls_;
    std::vector<cpShape*> shapes_;
};
