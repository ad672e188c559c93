// Loaded into arena-demo with LD_PRELOAD: counts the frames it shows from
// outside the program. Each call of al_flip_display goes on to Allegro's,
// then appends the time it returned (CLOCK_MONOTONIC, nanoseconds) as one
// line to the file named by ARENA_FLIP_LOG.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

extern "C" void al_flip_display(void) {
    using Flip = void (*)(void);
    static const Flip real = reinterpret_cast<Flip>(dlsym(RTLD_NEXT, "al_flip_display"));
    static const int log = [] {
        const char* path = std::getenv("ARENA_FLIP_LOG");
        return path != nullptr ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }();
    real();
    if (log < 0) return;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[32];
    const int n = std::snprintf(line, sizeof line, "%lld\n",
                                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    if (write(log, line, static_cast<size_t>(n)) != n) return;
}
