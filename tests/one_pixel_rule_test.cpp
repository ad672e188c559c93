// The time of contact departs from the one-pixel rule only for pairs inside
// the one-pixel clearance whose one-pixel pick is plainly wrong. On ordinary
// scenes that never happens: contact lines and final states must be the same
// to the byte as with the one-pixel rule alone.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arena/Arena.h"
#include "intercept/OnePixelRule.h"
#include "scenes/Options.h"
#include "scenes/Run.h"

namespace {

// Collects what the engine prints while it lives; glibc's stdout is an
// assignable variable, and the engine's printf writes to it.
class CapturedOutput {
public:
    CapturedOutput() : saved_(stdout) {
        std::fflush(stdout);
        stream_ = open_memstream(&data_, &size_);
        stdout = stream_;
    }
    ~CapturedOutput() {
        if (stream_ != nullptr) std::fclose(stream_);
        stdout = saved_;
        std::free(data_);
    }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    std::string Take() {
        std::fclose(stream_);
        stream_ = nullptr;
        stdout = saved_;
        return std::string(data_, size_);
    }

private:
    std::FILE* saved_;
    std::FILE* stream_ = nullptr;
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

struct SceneRun {
    std::string log;     // the engine's contact lines
    std::string states;  // every circle in use, exact to the bit
    Summary summary;
};

std::string States(const Arena& arena) {
    std::string out;
    char line[256];
    for (std::uint32_t k = 0; k < arena.circleCount; ++k) {
        const MotionState& m = arena.circles[k].motion;
        std::snprintf(line, sizeof line, "%u pos %a %a vel %a %a acc %a %a\n", k, m.pos.x, m.pos.y, m.vel.x, m.vel.y,
                      m.acc.x, m.acc.y);
        out += line;
    }
    return out;
}

SceneRun RunWith(const std::vector<std::string>& args, bool onePixelRuleOnly) {
    const ParseResult parsed = ParseOptions(args);
    EXPECT_TRUE(parsed.ok) << parsed.error;
    auto arena = std::make_unique<Arena>();
    SceneRun run;
    InterceptTesting::onePixelRuleOnly = onePixelRuleOnly;
    {
        CapturedOutput output;
        run.summary = RunScene(parsed.options, *arena);
        run.log = output.Take();
    }
    InterceptTesting::onePixelRuleOnly = false;
    run.states = States(*arena);
    return run;
}

// "" when equal, else the first line that differs, from both texts.
std::string FirstDifference(const std::string& a, const std::string& b) {
    if (a == b) return "";
    std::size_t start = 0;
    int line = 1;
    for (std::size_t k = 0; k < a.size() && k < b.size() && a[k] == b[k]; ++k) {
        if (a[k] == '\n') {
            start = k + 1;
            ++line;
        }
    }
    auto lineAt = [start](const std::string& s) { return s.substr(start, s.find('\n', start) - start); };
    return "line " + std::to_string(line) + ": \"" + lineAt(a) + "\" against \"" + lineAt(b) + "\"";
}

struct Scene {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const Scene& scene, std::ostream* out) { *out << scene.name; }

class OrdinaryScene : public ::testing::TestWithParam<Scene> {};

TEST_P(OrdinaryScene, SameContactsAndStatesAsTheOnePixelRule) {
    const SceneRun mended = RunWith(GetParam().args, false);
    const SceneRun onePixel = RunWith(GetParam().args, true);
    ASSERT_GT(onePixel.summary.contacts, 0);
    EXPECT_EQ(FirstDifference(mended.log, onePixel.log), "") << "contact lines";
    EXPECT_EQ(FirstDifference(mended.states, onePixel.states), "") << "final states";
    EXPECT_EQ(mended.summary.passes, onePixel.summary.passes);
    EXPECT_EQ(mended.summary.contacts, onePixel.summary.contacts);
}

INSTANTIATE_TEST_SUITE_P(Scenes, OrdinaryScene,
                         ::testing::Values(Scene{"Demo600Steps", {"--scene", "demo", "--seconds", "10"}},
                                           Scene{"Gas50For30s", {"--scene", "gas", "--balls", "50", "--seconds", "30"}},
                                           Scene{"Gas200For30s", {"--scene", "gas", "--balls", "200", "--seconds", "30"}},
                                           Scene{"Clicks30", {"--scene", "clicks", "--balls", "30"}}),
                         [](const ::testing::TestParamInfo<Scene>& info) { return std::string(info.param.name); });

}  // namespace
