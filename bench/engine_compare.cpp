// Runs a scene with the fast and the literal engine and checks that they
// agree after every Step, to the bit; prints the time each spent inside Step.
// Exit status 0 when they agree, 1 at the first difference.
//
//   engine_compare [--apart] SCENE BALLS SECONDS [RADIUS]   (SCENE: demo, gas or clicks)
//
// By default the engines run side by side, Step after Step. With --apart each
// runs the whole scene alone, capturing every Step, and the captures are
// compared afterwards: its times are those of an engine whose caches hold its
// own data, as in the demo.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "arena/Arena.h"
#include "lockstep/Lockstep.h"

int main(int argc, char** argv) {
    const bool apart = argc > 1 && std::string(argv[1]) == "--apart";
    if (apart) {
        --argc;
        ++argv;
    }
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: engine_compare [--apart] demo|gas|clicks BALLS SECONDS [RADIUS]\n");
        return 2;
    }
    Options options;
    const std::string scene = argv[1];
    options.scene = scene == "gas" ? Scene::Gas : scene == "clicks" ? Scene::Clicks : Scene::Demo;
    options.balls = std::atoi(argv[2]);
    options.seconds = std::atof(argv[3]);
    options.steps = std::llround(options.seconds / kFrameTime);
    if (argc == 5) options.radius = std::atof(argv[4]);

    const LockstepSummary s = apart ? RunApart(options) : RunLockstep(options, HookCalls::NotCaptured);
    if (!s.difference.empty()) {
        std::printf("%s %d: the engines differ at %s\n", scene.c_str(), options.balls, s.difference.c_str());
        return 1;
    }
    std::printf("%s %d balls, %lld steps, %lld contacts: identical; inside Step%s fast %.3f s, literal %.3f s "
                "(%.1fx)\n",
                scene.c_str(), options.balls, static_cast<long long>(s.steps), static_cast<long long>(s.contacts),
                apart ? ", each engine alone," : "", s.fastSeconds, s.literalSeconds, s.literalSeconds / s.fastSeconds);
    return 0;
}
