/*
 * Defines the hook pointer, which is set before dynamic initialization runs.
 */
#include "step/ResponseHook.h"

#include "resolver/Resolver.h"

ResponseHook responseHook = ResolveCollision;
