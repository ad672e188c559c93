#pragma once

#include "geometry/Circle.h"

// Multiplies both new normal velocity components; 1.0 is perfectly elastic.
extern double restitution;

// Elastic response of two touching circles along their line of centres.
// Fixed circles are never changed; a free circle overlapping a fixed one is
// pushed out to one unit of clearance. Every change notifies the owner table.
void ResolveCollision(Circle& first, Circle& second);
