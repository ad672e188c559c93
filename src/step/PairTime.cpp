#include "step/PairTime.h"

#include "intercept/Intercept.h"

namespace {

// Step leaves an inactive circle in place, whatever its motion says.
Circle AtRest(const Circle& circle) {
    Circle copy = circle;
    copy.motion.vel = Vec2();
    copy.motion.acc = Vec2();
    return copy;
}

}  // namespace

double PairTime(const Circle& first, const Circle& second) {
    if (first.active && second.active) return ComputeIntercept(first, second);
    return ComputeIntercept(first.active ? first : AtRest(first), second.active ? second : AtRest(second));
}
