// The peer worlds must hold our scene and the physics the comparison claims:
// the same bodies, our gravity in their units, elastic contacts at any speed.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "PeerRun.h"
#include "PeerWorld.h"
#include "arena/Arena.h"
#include "scenes/EngineOutput.h"
#include "scenes/Measure.h"
#include "scenes/Scenes.h"

namespace {

struct BallSpec {
    Vec2 pos;
    Vec2 vel;
};

std::unique_ptr<Arena> WallsAnd(const std::vector<BallSpec>& balls, Vec2 acc) {
    auto arena = std::make_unique<Arena>();
    BuildWalls(*arena);
    for (const BallSpec& b : balls) PlaceBall(*arena, b.pos.x, b.pos.y, 10.0, b.vel, acc);
    return arena;
}

std::unique_ptr<PeerWorld> Make(Peer peer, const Arena& arena) {
    EngineOutput quiet(false);  // Debian's Chipmunk greets on standard output
    return MakePeerWorld(peer, arena);
}

void StepTimes(PeerWorld& world, int steps) {
    for (int k = 0; k < steps; ++k) world.Step(kFrameTime);
}

class PeerTest : public ::testing::TestWithParam<Peer> {};

std::string PeerLabel(const ::testing::TestParamInfo<Peer>& info) { return PeerName(info.param); }

// Box2D keeps floats: about 5e-5 px at 600 px, 2.4e-5 px/s at 200 px/s.
double Tolerance(Peer peer) { return peer == Peer::Box2D ? 1e-4 : 0.0; }

TEST_P(PeerTest, HoldsTheGasSceneBallForBall) {
    auto scene = std::make_unique<Arena>();
    BuildGas(*scene, 200, 12345);
    const auto world = Make(GetParam(), *scene);

    // A second copy, its balls spoiled, must get every one back from the peer.
    auto copy = std::make_unique<Arena>();
    BuildGas(*copy, 200, 12345);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::uint32_t k = 4; k < copy->circleCount; ++k) {
        copy->circles[k].motion.pos = Vec2(nan, nan);
        copy->circles[k].motion.vel = Vec2(nan, nan);
    }
    world->CopyTo(*copy);

    const double tol = Tolerance(GetParam());
    for (std::uint32_t k = 0; k < scene->circleCount; ++k) {
        const MotionState& want = scene->circles[k].motion;
        const MotionState& got = copy->circles[k].motion;
        EXPECT_NEAR(got.pos.x, want.pos.x, tol) << "entry " << k;
        EXPECT_NEAR(got.pos.y, want.pos.y, tol) << "entry " << k;
        EXPECT_NEAR(got.vel.x, want.vel.x, tol) << "entry " << k;
        EXPECT_NEAR(got.vel.y, want.vel.y, tol) << "entry " << k;
    }
}

TEST_P(PeerTest, FallsUnderTheScenesAccelerationWithoutDamping) {
    // Centre of the screen, far from every wall for the half second.
    auto arena = WallsAnd({{Vec2(512, 384), Vec2(20, 0)}}, Vec2(0, -100));
    const auto world = Make(GetParam(), *arena);
    StepTimes(*world, 30);
    world->CopyTo(*arena);

    const MotionState& m = arena->circles[4].motion;
    EXPECT_NEAR(m.vel.x, 20.0, 1e-3);
    EXPECT_NEAR(m.vel.y, -50.0, 1e-3);
    // Closed form 384 - 12.5; a step-wise integrator is off by about a step's fall.
    EXPECT_NEAR(m.pos.x, 522.0, 1e-3);
    EXPECT_NEAR(m.pos.y, 371.5, 1.0);
    EXPECT_EQ(world->TakeNewContacts(), 0);
}

TEST_P(PeerTest, RefusesBallsThatDoNotShareOneAcceleration) {
    auto arena = WallsAnd({{Vec2(300, 300), Vec2(0, 0)}}, Vec2(0, -100));
    PlaceBall(*arena, 400, 300, 10, Vec2(0, 0), Vec2(0, 100));
    EXPECT_THROW(Make(GetParam(), *arena), std::invalid_argument);
}

// Slow contacts, below Box2D's default restitution threshold of 1 m/s, no
// gravity, 1.5 s: elastic means equal balls swap velocities and a ball leaves
// a wall as fast as it came. Where it ends shows where it met the other body.
struct BounceCase {
    const char* name;
    std::vector<BallSpec> before;
    std::vector<BallSpec> after;
};

// The walls' arcs cross the screen's middle lines at x = 47.27 and 976.73,
// y = 108.65 and 659.35.
const BounceCase kBounces[] = {
    {"head-on",
     {{Vec2(400, 384), Vec2(30, 0)}, {Vec2(440, 384), Vec2(-30, 0)}},
     {{Vec2(375, 384), Vec2(-30, 0)}, {Vec2(465, 384), Vec2(30, 0)}}},
    {"onto a ball at rest",
     {{Vec2(400, 300), Vec2(0, 60)}, {Vec2(400, 340), Vec2(0, 0)}},
     {{Vec2(400, 320), Vec2(0, 0)}, {Vec2(400, 410), Vec2(0, 60)}}},
    {"left wall", {{Vec2(100, 384), Vec2(-60, 0)}}, {{Vec2(104.54, 384), Vec2(60, 0)}}},
    {"right wall", {{Vec2(924, 384), Vec2(60, 0)}}, {{Vec2(919.46, 384), Vec2(-60, 0)}}},
    {"top wall", {{Vec2(512, 168), Vec2(0, -60)}}, {{Vec2(512, 159.30), Vec2(0, 60)}}},
    {"bottom wall", {{Vec2(512, 600), Vec2(0, 60)}}, {{Vec2(512, 608.70), Vec2(0, -60)}}},
};

TEST_P(PeerTest, SlowContactsAreElasticAndCountedOnce) {
    for (const BounceCase& c : kBounces) {
        SCOPED_TRACE(c.name);
        auto arena = WallsAnd(c.before, Vec2(0, 0));
        const double energy = TotalEnergy(*arena);
        const auto world = Make(GetParam(), *arena);
        std::int64_t contacts = 0;
        for (int k = 0; k < 90; ++k) {
            world->Step(kFrameTime);
            contacts += world->TakeNewContacts();
        }
        world->CopyTo(*arena);

        EXPECT_EQ(contacts, 1);
        for (std::size_t b = 0; b < c.after.size(); ++b) {
            const MotionState& m = arena->circles[4 + b].motion;
            EXPECT_NEAR(m.vel.x, c.after[b].vel.x, 0.05) << "ball " << b;
            EXPECT_NEAR(m.vel.y, c.after[b].vel.y, 0.05) << "ball " << b;
            // Contacts are found at step ends: up to a step's travel (1 px) late.
            EXPECT_NEAR(m.pos.x, c.after[b].pos.x, 1.5) << "ball " << b;
            EXPECT_NEAR(m.pos.y, c.after[b].pos.y, 1.5) << "ball " << b;
        }
        EXPECT_NEAR(TotalEnergy(*arena) / energy, 1.0, 1e-4);
    }
}

TEST_P(PeerTest, RunMeasuresThePeersStateAfterEveryStep) {
    // Two balls launched into each other: the run must see the overlap the
    // peer leaves after a step, and the arena must end where the peer did.
    auto arena = WallsAnd({{Vec2(400, 384), Vec2(120, 0)}, {Vec2(425, 384), Vec2(-120, 0)}}, Vec2(0, 0));
    const auto world = Make(GetParam(), *arena);
    const Summary s = RunPeer(*world, *arena, 60);

    EXPECT_EQ(s.steps, 60);
    EXPECT_EQ(s.balls, 2);
    EXPECT_EQ(s.passes, 0u);
    EXPECT_EQ(s.contacts, 1);
    // 5 px apart, closing by 4 px a step: 3 px of overlap after the second step.
    EXPECT_NEAR(s.deepestOverlap, 3.0, 0.01);
    EXPECT_GT(s.wallSeconds, 0.0);
    // Bounced, then about a second of flight apart.
    EXPECT_NEAR(arena->circles[4].motion.pos.x, 400.0 - 115.0, 5.0);
    EXPECT_NEAR(arena->circles[5].motion.pos.x, 425.0 + 115.0, 5.0);
    EXPECT_DOUBLE_EQ(s.energyEnd, TotalEnergy(*arena));
}

INSTANTIATE_TEST_SUITE_P(Peers, PeerTest, ::testing::Values(Peer::Chipmunk, Peer::Box2D), PeerLabel);

}  // namespace
