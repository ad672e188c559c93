#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

#include "PeerWorld.h"

// Box2D 2.4 at 100 pixels to the metre, so that the balls (radius 10 px) are
// 0.1 m across, inside the sizes its tolerances are tuned for. Box2D stores
// single-precision floats: the scene's doubles are rounded on the way in.
class Box2DWorld : public PeerWorld {
public:
    explicit Box2DWorld(const Arena& arena);

    void Step(double dt) override;
    void CopyTo(Arena& arena) const override;
    std::int64_t TakeNewContacts() override;

private:
    struct Ball {
        std::uint32_t entry;  // index of the circle in the arena
        b2Body* body;
    };

    // Box2D calls BeginContact inside Step when two fixtures start touching.
    class ContactCounter : public b2ContactListener {
    public:
        void BeginContact(b2Contact*) override { ++begun; }
        std::int64_t begun = 0;
    };

    b2Body* AddBody(const Circle& circle, b2BodyType type);

    b2World world_;
    ContactCounter counter_;
    std::vector<Ball> balls_;
};
