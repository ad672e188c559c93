// Two points of radius 0 meeting: the response has no mass to share, and the
// engine's assert "mtotal > 0.0" ends the program although this user is
// built with NDEBUG.
#ifndef NDEBUG
#error "the probe is built with NDEBUG (CMAKE_BUILD_TYPE=Release)"
#endif

#include <cstdio>

#include <resolver/Resolver.h>

int main() {
    Circle first(0, 0, 0);
    Circle second(0, 0, 0);
    ResolveCollision(first, second);
    std::puts("no assert");
}
