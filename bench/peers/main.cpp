// peer-sim: arena-sim's gas scene run in another physics engine (Chipmunk or
// Box2D), with arena-sim's summary, so that speed and accuracy can be set side
// by side with ours.

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "PeerRun.h"
#include "PeerWorld.h"
#include "arena/Arena.h"
#include "scenes/EngineOutput.h"
#include "scenes/Options.h"
#include "scenes/Scenes.h"

namespace {

struct PeerOptions {
    std::string peer;
    int balls = kDefaultGasBalls;
    double radius = kDefaultGasRadius;
    double seconds = 10.0;
    std::uint64_t seed = 12345;
    bool json = false;
};

const std::map<std::string, Peer> kPeers{{"chipmunk", Peer::Chipmunk}, {"box2d", Peer::Box2D}};

// CLI11 would read "-1" as a huge unsigned number and clamp one past the
// largest; arena-sim refuses both, and so do we.
const CLI::Validator kSeedRange(
    [](std::string& text) -> std::string {
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return "needs a whole number";
        errno = 0;
        std::strtoull(text.c_str(), nullptr, 10);
        return errno == ERANGE ? "must be at most 18446744073709551615" : "";
    },
    "0 to 18446744073709551615");

void Define(CLI::App& app, PeerOptions& o) {
    app.add_option("--peer", o.peer, "the engine: chipmunk or box2d")->required()->check(CLI::IsMember(kPeers));
    app.add_option("--balls", o.balls, "balls of the gas scene")->capture_default_str()->check(CLI::Range(1, kMaxGasBalls));
    app.add_option("--radius", o.radius, "radius of the gas balls")
        ->capture_default_str()
        ->check(CLI::Range(kMinGasRadius, kMaxGasRadius));
    app.add_option("--seconds", o.seconds, "simulated seconds, rounded to whole steps of 1/60 s")
        ->capture_default_str()
        ->check(CLI::PositiveNumber & CLI::Range(0.0, kMaxSeconds));
    app.add_option("--seed", o.seed, "seed of the gas velocities")->capture_default_str()->check(kSeedRange);
    app.add_flag("--json", o.json, "print the summary as one JSON object on one line");
}

// arena-sim's summary with the peer's name in front.
std::string Format(const Summary& summary, const PeerOptions& o) {
    const std::string& name = o.peer;
    if (o.json) return "{\"peer\":\"" + name + "\"," + FormatJson(summary).substr(1);
    return "peer:                " + name + "\n" + FormatText(summary);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Runs arena-sim's gas scene in Chipmunk 7 or Box2D 2.4, one step of 1/60 s at a time, "
                 "and prints arena-sim's summary. Exit status 2 for bad arguments."};
    PeerOptions o;
    Define(app, o);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    if (o.balls > GasCapacity(o.radius)) {
        std::fprintf(stderr, "--balls: at most %d balls of radius %g fit\n", GasCapacity(o.radius), o.radius);
        return 2;
    }
    const std::int64_t steps = std::llround(o.seconds / kFrameTime);
    if (steps < 1) {
        std::fprintf(stderr, "--seconds must be at least half a step (1/120 s)\n");
        return 2;
    }

    auto arena = std::make_unique<Arena>();
    BuildGas(*arena, o.balls, o.seed, o.radius);
    Summary summary;
    {
        // Debian's Chipmunk is built with its debug checks and announces so on
        // standard output; that line must not mix with the summary.
        EngineOutput quiet(false);
        const std::unique_ptr<PeerWorld> world = MakePeerWorld(kPeers.at(o.peer), *arena);
        summary = RunPeer(*world, *arena, steps);
    }
    summary.scene = "gas";
    summary.seed = o.seed;

    std::fputs(Format(summary, o).c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
