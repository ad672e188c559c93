// Runs a scene with the fast and the literal engine side by side and checks
// that they agree after every Step, to the bit; prints the time each spent
// inside Step. Exit status 0 when they agree, 1 at the first difference.
//
//   engine_compare SCENE BALLS SECONDS [RADIUS]   (SCENE: demo, gas or clicks)

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Arena/Arena.h"
#include "sim/Lockstep.h"

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: engine_compare demo|gas|clicks BALLS SECONDS [RADIUS]\n");
        return 2;
    }
    Options options;
    const std::string scene = argv[1];
    options.scene = scene == "gas" ? Scene::Gas : scene == "clicks" ? Scene::Clicks : Scene::Demo;
    options.balls = std::atoi(argv[2]);
    options.seconds = std::atof(argv[3]);
    options.steps = std::llround(options.seconds / kFrameTime);
    if (argc == 5) options.radius = std::atof(argv[4]);

    const LockstepSummary s = RunLockstep(options, HookCalls::NotRecorded);
    if (!s.difference.empty()) {
        std::printf("%s %d: the engines differ at %s\n", scene.c_str(), options.balls, s.difference.c_str());
        return 1;
    }
    std::printf("%s %d balls, %lld steps, %lld contacts: identical; inside Step fast %.3f s, literal %.3f s (%.1fx)\n",
                scene.c_str(), options.balls, static_cast<long long>(s.steps), static_cast<long long>(s.contacts),
                s.fastSeconds, s.literalSeconds, s.literalSeconds / s.fastSeconds);
    return 0;
}
