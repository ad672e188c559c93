#include "ChipmunkWorld.h"

ChipmunkWorld::ChipmunkWorld(const Arena& arena) : space_(cpSpaceNew()) {
    const Vec2 gravity = CommonAcceleration(arena);
    cpSpaceSetGravity(space_, cpv(gravity.x, gravity.y));
    cpSpaceSetDamping(space_, 1.0);  // a body keeps all of its velocity
    for (std::uint32_t k = 0; k < arena.circleCount; ++k) {
        const Circle& c = arena.circles[k];
        if (c.fixed) {
            AddWall(c);
        } else {
            AddBall(k, c);
        }
    }
}

ChipmunkWorld::~ChipmunkWorld() {
    for (cpShape* shape : shapes_) {
        cpSpaceRemoveShape(space_, shape);
        cpShapeFree(shape);
    }
    for (const Ball& ball : balls_) {
        cpSpaceRemoveBody(space_, ball.body);
        cpBodyFree(ball.body);
    }
    cpSpaceFree(space_);
}

void ChipmunkWorld::AddWall(const Circle& circle) {
    const MotionState& m = circle.motion;
    AddShape(cpCircleShapeNew(cpSpaceGetStaticBody(space_), circle.radius, cpv(m.pos.x, m.pos.y)));
}

void ChipmunkWorld::AddBall(std::uint32_t entry, const Circle& circle) {
    const MotionState& m = circle.motion;
    cpBody* body = cpSpaceAddBody(space_, cpBodyNew(circle.mass, cpMomentForCircle(circle.mass, 0.0, circle.radius, cpvzero)));
    cpBodySetPosition(body, cpv(m.pos.x, m.pos.y));
    cpBodySetVelocity(body, cpv(m.vel.x, m.vel.y));
    AddShape(cpCircleShapeNew(body, circle.radius, cpvzero));
    balls_.push_back(Ball{entry, body});
}

cpShape* ChipmunkWorld::AddShape(cpShape* shape) {
    // Chipmunk multiplies the two shapes' elasticities: 1 and 1 is a fully elastic contact.
    cpShapeSetElasticity(shape, 1.0);
    cpShapeSetFriction(shape, 0.0);
    cpSpaceAddShape(space_, shape);
    shapes_.push_back(shape);
    return shape;
}

void ChipmunkWorld::Step(double dt) { cpSpaceStep(space_, dt); }

void ChipmunkWorld::CopyTo(Arena& arena) const {
    for (const Ball& ball : balls_) {
        MotionState& m = arena.circles[ball.entry].motion;
        const cpVect p = cpBodyGetPosition(ball.body);
        const cpVect v = cpBodyGetVelocity(ball.body);
        m.pos = Vec2(p.x, p.y);
        m.vel = Vec2(v.x, v.y);
    }
}

namespace {

// Every arbiter of two balls is listed by both, each time with the listing
// body first: count it from the body at the lower address only.
void CountFirstContact(cpBody* body, cpArbiter* arbiter, void* data) {
    if (!cpArbiterIsFirstContact(arbiter)) return;
    cpBody* self = nullptr;
    cpBody* other = nullptr;
    cpArbiterGetBodies(arbiter, &self, &other);
    (void)self;
    if (cpBodyGetType(other) == CP_BODY_TYPE_DYNAMIC && other < body) return;
    ++*static_cast<std::int64_t*>(data);
}

}  // namespace

std::int64_t ChipmunkWorld::TakeNewContacts() {
    // An arbiter is a "first contact" during the step in which its shapes
    // began touching, and stays marked until the next step.
    std::int64_t count = 0;
    for (const Ball& ball : balls_) cpBodyEachArbiter(ball.body, CountFirstContact, &count);
    return count;
}
