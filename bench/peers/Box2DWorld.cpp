/*
 * Runs the arena's circles as bodies in a Box2D world. The constructor copies every circle in use,
 * Step advances the bodies in metres, and CopyTo writes the balls back in pixels. Contacts begun
 * during steps add up in a counter until TakeNewContacts collects them.
 */
#include "Box2DWorld.h"

namespace {

constexpr double kPixelsPerMetre = 100.0;

// The solver iterations recommended by Box2D's manual.
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;

// One factor serves positions, velocities and accelerations, since each is linear in length: -100
// px/s² becomes -1 m/s².
b2Vec2 ToMetres(const Vec2& pixels) {
    return b2Vec2(static_cast<float>(pixels.x / kPixelsPerMetre), static_cast<float>(pixels.y / kPixelsPerMetre));
}

Vec2 ToPixels(const b2Vec2& metres) {
    return Vec2(static_cast<double>(metres.x) * kPixelsPerMetre, static_cast<double>(metres.y) * kPixelsPerMetre);
}

}  // namespace

Box2DWorld::Box2DWorld(const Arena& arena) : world_(ToMetres(CommonAcceleration(arena))) {
    world_.SetAllowSleeping(false);
    world_.SetContactListener(&counter_);
    for (std::uint32_t k = 0; k < arena.circleCount; ++k) {
        const Circle& c = arena.circles[k];
        if (c.fixed) {
            AddBody(c, b2_staticBody);
        } else {
            // Walls take entries too, so the arena index is kept with the body for CopyTo.
            balls_.push_back(Ball{k, AddBody(c, b2_dynamicBody)});
        }
    }
}

b2Body* Box2DWorld::AddBody(const Circle& circle, b2BodyType type) {
    b2BodyDef def;
    def.type = type;
    def.position = ToMetres(circle.motion.pos);
    def.linearVelocity = ToMetres(circle.motion.vel);
    def.allowSleep = false;
    b2Body* body = world_.CreateBody(&def);

    // A local shape is enough, because CreateFixture clones it.
    b2CircleShape shape;
    shape.m_radius = static_cast<float>(circle.radius / kPixelsPerMetre);
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.density = 1.0f;  // every ball has the same density, as in the arena
    fixture.friction = 0.0f;
    fixture.restitution = 1.0f;
    // By default contacts slower than 1 m/s are made inelastic; here every bounce is elastic.
    fixture.restitutionThreshold = 0.0f;
    body->CreateFixture(&fixture);
    return body;
}

void Box2DWorld::Step(double dt) { world_.Step(static_cast<float>(dt), kVelocityIterations, kPositionIterations); }

// Expects the arena's entries in the constructor's order; walls and accelerations stay untouched.
void Box2DWorld::CopyTo(Arena& arena) const {
    for (const Ball& ball : balls_) {
        MotionState& m = arena.circles[ball.entry].motion;
        m.pos = ToPixels(ball.body->GetPosition());
        m.vel = ToPixels(ball.body->GetLinearVelocity());
    }
}

// Reading resets the count, so a second call without a Step between returns 0.
std::int64_t Box2DWorld::TakeNewContacts() {
    const std::int64_t count = counter_.begun;
    counter_.begun = 0;
    return count;
}
