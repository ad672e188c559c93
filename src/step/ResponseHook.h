#pragma once

#include "geometry/Circle.h"

// Called for each pair in contact, the circle of the higher slot first.
// Null means contacts get no response. Initially ResolveCollision.
using ResponseHook = void (*)(Circle& first, Circle& second);
extern ResponseHook responseHook;
