#pragma once

#include <cmath>
#include <string>

#include "Check.h"
#include "scenes/Options.h"
#include "scenes/Scenes.h"

// Options a parser accepted must be ones a run can start with.
inline void CheckOptions(const Options& o) {
    FUZZ_CHECK(o.seconds > 0 && o.seconds <= kMaxSeconds, "seconds %g", o.seconds);
    // Whole steps of 1/60 s, rounded to nearest.
    FUZZ_CHECK(o.steps >= 1 && std::fabs(static_cast<double>(o.steps) - o.seconds * 60) <= 0.5 + 1e-9,
               "steps %lld for %g seconds",
               static_cast<long long>(o.steps), o.seconds);
    switch (o.scene) {
        case Scene::Demo: FUZZ_CHECK(o.balls == 0, "demo with %d balls", o.balls); break;
        case Scene::Gas:
            FUZZ_CHECK(o.radius >= kMinGasRadius && o.radius <= kMaxGasRadius, "gas radius %g", o.radius);
            FUZZ_CHECK(o.balls >= 1 && o.balls <= GasCapacity(o.radius), "gas with %d balls of radius %g", o.balls,
                       o.radius);
            break;
        case Scene::Clicks:
            FUZZ_CHECK(o.balls >= 1 && o.balls <= kMaxClickBalls, "clicks with %d balls", o.balls);
            break;
    }
}

// An error is one line, printed as it is: not empty, no line break nor any
// other control character.
inline void CheckErrorLine(const std::string& error) {
    FUZZ_CHECK(!error.empty(), "neither a result nor an error");
    for (char c : error) {
        const unsigned char u = static_cast<unsigned char>(c);
        FUZZ_CHECK(u >= 0x20 && u != 0x7f, "the error holds control character %d: [%s]", u, error.c_str());
    }
}
