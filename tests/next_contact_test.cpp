// CollTable::NextContact: the earliest contact ahead of one circle, read
// from either engine without changing anything, and the contact Step then
// takes unless another contact of either circle comes first.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "SameBits.h"
#include "SceneOptions.h"
#include "TestWorld.h"
#include "arena/Arena.h"
#include "lockstep/Lockstep.h"
#include "resolver/Resolver.h"
#include "scenes/Scenes.h"
#include "step/AdvanceCircle.h"
#include "table/CollTable.h"

namespace {

bool SameAnswer(const ContactAhead& a, const ContactAhead& b) {
    return a.partner == b.partner && SameBits(a.time, b.time);
}

std::string Describe(const ContactAhead& a) {
    char text[64];
    std::snprintf(text, sizeof text, "partner %d at %a", a.partner, a.time);
    return text;
}

// --- Small worlds whose answers are known -----------------------------------

}  // namespace

// GoogleTest names the engine in a failure's parameter.
void PrintTo(StepEngine engine, std::ostream* os) { *os << (engine == StepEngine::Fast ? "fast" : "literal"); }

namespace {

class NextContactWorld : public ::testing::TestWithParam<StepEngine> {
protected:
    void SetUp() override { responseHook = ResolveCollision; }
    void TearDown() override { responseHook = ResolveCollision; }
};

// Two balls 20 apart closing at 20 per second meet after exactly 1 s; the
// answer counts down with every Step, whether the fast engine has the pair
// deferred, solved, or gathered it.
TEST_P(NextContactWorld, HeadOnPairCountsDownToItsContact) {
    World w;
    w.table.engine = GetParam();
    SymmetricPairs(w, 1);
    const struct {
        double step;  // taken before asking
        double time;  // the answer for both balls
    } cases[] = {{0.0, 1.0}, {0.25, 0.75}, {kFrameTime, 0.75 - kFrameTime}, {0.5, 0.25 - kFrameTime}};
    for (const auto& c : cases) {
        if (c.step > 0) w.table.Step(c.step);
        SCOPED_TRACE(c.time);
        EXPECT_EQ(w.table.NextContact(0).partner, 1);
        EXPECT_EQ(w.table.NextContact(1).partner, 0);
        EXPECT_DOUBLE_EQ(w.table.NextContact(0).time, c.time);
        EXPECT_TRUE(SameBits(w.table.NextContact(1).time, w.table.NextContact(0).time));
    }
    // Past the contact they recede: nothing ahead.
    w.table.Step(0.5);
    EXPECT_EQ(w.table.NextContact(0).partner, -1);
    EXPECT_LT(w.table.NextContact(0).time, 0.0);
}

// Both partners at the same instant: the lower slot, which Step lists first.
TEST_P(NextContactWorld, TiedPartnersGiveTheLowerSlot) {
    World w;
    w.table.engine = GetParam();
    StruckFromBothSides(w);
    w.table.Step(0.125);  // the answer from kept times, not only from fresh ones
    const ContactAhead middle = w.table.NextContact(1);
    EXPECT_EQ(middle.partner, 0);
    EXPECT_DOUBLE_EQ(middle.time, 0.375);
    EXPECT_EQ(w.table.NextContact(2).partner, 1);
}

// A circle changed between Steps is answered from its new motion, as the
// next refresh will time it.
TEST_P(NextContactWorld, ChangedCircleIsAnsweredFromItsNewMotion) {
    World w;
    w.table.engine = GetParam();
    SymmetricPairs(w, 1);
    w.table.Step(0.25);
    w.circles[1].SetVelocity(-30, 0);  // closing at 40 over the 15 left
    EXPECT_DOUBLE_EQ(w.table.NextContact(0).time, 0.375);
    w.circles[1].SetVelocity(30, 0);
    EXPECT_EQ(w.table.NextContact(0).partner, -1);
}

// No answer for what holds no circle, and none from inside a Step, where
// the fast engine's circles lag behind its own events.
TEST_P(NextContactWorld, NoAnswerForEmptySlotsOrInsideAStep) {
    World w;
    w.table.engine = GetParam();
    w.table.Reset(4);
    w.Add(0, 0, 5, Vec2(10, 0));
    w.Add(30, 0, 5, Vec2(-10, 0));
    for (const int k : {-1, 2, 3, 4, 1000}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(w.table.NextContact(k).partner, -1);
        EXPECT_LT(w.table.NextContact(k).time, 0.0);
    }

    static std::vector<ContactAhead> askedInStep;
    askedInStep.clear();
    responseHook = [](Circle& first, Circle& second) {
        askedInStep.push_back(first.owner->NextContact(first.owner->FindSlot(&first)));
        ResolveCollision(first, second);
    };
    w.table.Step(2.0);
    ASSERT_EQ(askedInStep.size(), 1u);
    if (GetParam() == StepEngine::Fast) {
        EXPECT_EQ(askedInStep[0].partner, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, NextContactWorld, ::testing::Values(StepEngine::Fast, StepEngine::Literal),
                         [](const auto& info) { return info.param == StepEngine::Fast ? "Fast" : "Literal"; });

// --- The arena's scenes -----------------------------------------------------

struct SceneCase {
    const char* name;
    Scene scene;
    int balls;
    int steps;
};

std::string SceneName(const ::testing::TestParamInfo<SceneCase>& info) { return info.param.name; }
void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.name; }

// One scene built and stepped as the demo does, the clicks scene's clicks
// made before their steps.
struct SceneRun {
    std::unique_ptr<Arena> arena;
    ClickFeeder clicks;

    SceneRun(const SceneCase& c, StepEngine engine)
        : arena(SceneArena(SceneOptions(c.scene, c.balls, c.steps), engine)),
          clicks(c.scene == Scene::Clicks ? c.balls : 0, Options().seed) {}

    // Every ball's answer (slots from 4 on), in slot order.
    std::vector<ContactAhead> AskEveryBall() const {
        std::vector<ContactAhead> answers;
        for (std::uint32_t k = 4; k < arena->circleCount; ++k) answers.push_back(arena->table.NextContact(k));
        return answers;
    }
};

class NextContactScene : public ::testing::TestWithParam<SceneCase> {
protected:
    void SetUp() override { responseHook = ResolveCollision; }
};

// Asking every ball between every Step changes nothing the run does: the
// same contact lines and every circle's motion to the bit, against the same
// run never asked. And the fast engine answers as the literal one, whose
// times all stand in ctable, to the bit.
TEST_P(NextContactScene, AskingChangesNothingAndEnginesAnswerAlike) {
    const SceneCase& c = GetParam();
    SceneRun asked(c, StepEngine::Fast);
    SceneRun alone(c, StepEngine::Fast);
    SceneRun literal(c, StepEngine::Literal);
    std::int64_t askedCount = 0, answered = 0;
    for (int step = 0; step < c.steps; ++step) {
        for (SceneRun* run : {&asked, &alone, &literal}) run->clicks.BeforeStep(*run->arena, step);
        const std::vector<ContactAhead> fast = asked.AskEveryBall();
        const std::vector<ContactAhead> literalAnswers = literal.AskEveryBall();
        ASSERT_EQ(fast.size(), literalAnswers.size());
        for (std::size_t b = 0; b < fast.size(); ++b) {
            ASSERT_TRUE(SameAnswer(fast[b], literalAnswers[b]))
                << "step " << step << ", ball " << b + 4 << ": fast " << Describe(fast[b]) << ", literal "
                << Describe(literalAnswers[b]);
            ++askedCount;
            answered += fast[b].partner >= 0;
        }
        const CapturedStep a = CaptureStep(asked.arena->table, kFrameTime, HookCalls::NotCaptured);
        const CapturedStep b = CaptureStep(alone.arena->table, kFrameTime, HookCalls::NotCaptured);
        CaptureStep(literal.arena->table, kFrameTime, HookCalls::NotCaptured);
        ASSERT_EQ(StepDifference(CirclesInUse(*asked.arena), CirclesInUse(*alone.arena), a, b), "")
            << "step " << step;
    }
    EXPECT_GT(answered, askedCount / 2);  // most balls have a contact ahead most of the time
}

// --- Predictions against what Step does -------------------------------------

// One contact line's pass: its time and pairs.
struct Pass {
    double t;
    std::vector<std::pair<int, int>> pairs;
};

// The passes of a Step's output, in order. "Correcting overlap." has no line
// break, so a line may follow it on the same line.
std::vector<Pass> ParsePasses(const std::string& output) {
    static const std::regex line(R"((\d+) collisions at time (\S+) betweem ((?:\(\d+,\d+\) )*))");
    static const std::regex pair(R"(\((\d+),(\d+)\))");
    std::vector<Pass> passes;
    for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it) {
        Pass pass{std::stod((*it)[2]), {}};
        const std::string pairs = (*it)[3];
        for (std::sregex_iterator p(pairs.begin(), pairs.end(), pair); p != end; ++p) {
            pass.pairs.emplace_back(std::stoi((*p)[1]), std::stoi((*p)[2]));
        }
        passes.push_back(pass);
    }
    return passes;
}

// Where the two circles of each contact were when the response got them.
struct HookCall {
    int first, second;
    Vec2 firstPos, secondPos;
};
std::vector<HookCall> hookCalls;

void CapturingResponse(Circle& first, Circle& second) {
    const CollTable& table = *first.owner;
    hookCalls.push_back(HookCall{table.FindSlot(&first), table.FindSlot(&second), first.motion.pos, second.motion.pos});
    ResolveCollision(first, second);
}

// A contact foretold: ball k meets `partner` at simulated time `at`, where
// both circles, moved in closed form, will then be.
struct Prediction {
    int k, partner;
    double at;
    Vec2 ghost, partnerGhost;
};

Vec2 Ghost(const Circle& circle, double t) {
    Circle moved = circle;
    if (moved.active) AdvanceCircle(moved, t);
    return moved.motion.pos;
}

struct Tally {
    std::int64_t checked = 0;  // predictions whose contact came before any other of either circle
    std::int64_t held = 0;     // ... and was the one Step took, at that time and place
    std::int64_t overtaken = 0;  // another contact of either circle came first
    double worstTime = 0.0;      // largest |predicted - taken| time, seconds
    double worstPlace = 0.0;     // largest distance from a ghost to where its circle was, pixels
    std::vector<std::string> failures;
};

// Output times are printed to seven digits, so each pass's time may be off
// by 5e-7 of itself and a Step's sum of them by 5e-7 of the step.
constexpr double kTimeTolerance = 2e-8;
constexpr double kPlaceTolerance = 1e-6;

class PredictionCheck {
public:
    explicit PredictionCheck(const Arena& arena) : arena_(arena), open_(arena.circles.size(), false) {}

    // Before a Step at `now`: a prediction for every ball without one.
    void Predict(double now) {
        for (std::uint32_t k = 4; k < arena_.circleCount; ++k) {
            if (open_[k]) continue;
            const ContactAhead next = arena_.table.NextContact(static_cast<int>(k));
            if (next.partner < 0) continue;
            const Circle& partner = arena_.circles[next.partner];
            predictions_.push_back(Prediction{static_cast<int>(k), next.partner, now + next.time,
                                              Ghost(arena_.circles[k], next.time), Ghost(partner, next.time)});
            open_[k] = true;
        }
    }

    // After the Step from `now`: its passes, in order, against the predictions.
    void Settle(double now, const std::vector<Pass>& passes, const std::vector<HookCall>& calls, Tally& tally) {
        double elapsed = 0.0;
        std::size_t call = 0;
        for (const Pass& pass : passes) {
            elapsed += pass.t;
            const std::size_t first = call;
            call += pass.pairs.size();
            for (Prediction& p : predictions_) {
                if (p.k >= 0) Meet(p, pass, now + elapsed, calls, first, tally);
            }
        }
        // Due within this Step but never taken.
        const double end = now + kFrameTime;
        for (Prediction& p : predictions_) {
            if (p.k >= 0 && p.at < end - kTimeTolerance) Fail(p, "never taken", tally);
        }
        std::size_t kept = 0;
        for (const Prediction& p : predictions_) {
            if (p.k >= 0) predictions_[kept++] = p;
        }
        predictions_.resize(kept);
    }

private:
    // A contact changes a circle unless the circle is fixed.
    bool Changes(const Pass& pass, int slot) const {
        if (arena_.circles[slot].fixed) return false;
        for (const auto& [i, j] : pass.pairs) {
            if (i == slot || j == slot) return true;
        }
        return false;
    }

    void Meet(Prediction& p, const Pass& pass, double at, const std::vector<HookCall>& calls, std::size_t first,
              Tally& tally) {
        for (std::size_t n = 0; n < pass.pairs.size(); ++n) {
            const auto [i, j] = pass.pairs[n];
            if (!((i == p.k && j == p.partner) || (j == p.k && i == p.partner))) continue;
            const HookCall& c = calls[first + n];
            const bool kFirst = c.first == p.k;
            const double place = std::max(Length((kFirst ? c.firstPos : c.secondPos) - p.ghost),
                                          Length((kFirst ? c.secondPos : c.firstPos) - p.partnerGhost));
            const double off = std::fabs(at - p.at);
            tally.worstTime = std::max(tally.worstTime, off);
            tally.worstPlace = std::max(tally.worstPlace, place);
            if (off <= kTimeTolerance && place <= kPlaceTolerance) {
                ++tally.checked;
                ++tally.held;
                Close(p);
            } else {
                Fail(p, "taken " + std::to_string(off) + " s off, " + std::to_string(place) + " px off", tally);
            }
            return;
        }
        if (!Changes(pass, p.k) && !Changes(pass, p.partner)) return;
        if (at < p.at - kTimeTolerance) {
            ++tally.overtaken;
            Close(p);
        } else {
            Fail(p, "another contact of either circle at its time or after", tally);
        }
    }

    void Close(Prediction& p) {
        open_[p.k] = false;
        p.k = -1;
    }

    void Fail(Prediction& p, const std::string& why, Tally& tally) {
        ++tally.checked;
        char text[160];
        std::snprintf(text, sizeof text, "ball %d with %d at %.9f: ", p.k, p.partner, p.at);
        tally.failures.push_back(text + why);
        Close(p);
    }

    const Arena& arena_;
    std::vector<bool> open_;  // per entry: a prediction is waiting
    std::vector<Prediction> predictions_;
};

// Every ball is asked for its next contact whenever it has no prediction
// waiting; each prediction is then checked against the Steps: the contact
// the query names is the one Step takes for that ball, at that time and
// with both circles where their closed form puts them, unless another
// contact of either circle (a fixed wall is not changed by its contacts)
// comes first.
TEST_P(NextContactScene, PredictedContactIsTheOneStepTakes) {
    const SceneCase& c = GetParam();
    SceneRun run(c, StepEngine::Fast);
    PredictionCheck check(*run.arena);
    Tally tally;
    responseHook = CapturingResponse;
    for (int step = 0; step < c.steps; ++step) {
        const double now = step * kFrameTime;
        run.clicks.BeforeStep(*run.arena, step);
        check.Predict(now);
        hookCalls.clear();
        const CapturedStep captured = CaptureStep(run.arena->table, kFrameTime, HookCalls::NotCaptured);
        const std::vector<Pass> passes = ParsePasses(captured.output);
        // Every pair listed gets its response, in list order.
        std::size_t call = 0;
        for (const Pass& pass : passes) {
            for (const auto& [i, j] : pass.pairs) {
                ASSERT_LT(call, hookCalls.size()) << "step " << step;
                ASSERT_EQ(std::make_pair(hookCalls[call].first, hookCalls[call].second), std::make_pair(i, j));
                ++call;
            }
        }
        ASSERT_EQ(call, hookCalls.size()) << "step " << step;
        check.Settle(now, passes, hookCalls, tally);
    }
    responseHook = ResolveCollision;

    std::printf("%s: %lld predictions checked, %lld held, %lld overtaken by another contact; worst %.3g s, %.3g px\n",
                c.name, static_cast<long long>(tally.checked), static_cast<long long>(tally.held),
                static_cast<long long>(tally.overtaken), tally.worstTime, tally.worstPlace);
    RecordProperty("checked", static_cast<int>(tally.checked));
    RecordProperty("held", static_cast<int>(tally.held));
    for (std::size_t n = 0; n < tally.failures.size() && n < 10; ++n) ADD_FAILURE() << tally.failures[n];
    EXPECT_EQ(tally.held, tally.checked);
    EXPECT_GE(tally.checked, 10);  // a check of nothing would prove nothing
}

INSTANTIATE_TEST_SUITE_P(Scenes, NextContactScene,
                         ::testing::Values(SceneCase{"Demo", Scene::Demo, 0, 3600},
                                           SceneCase{"GasOf200", Scene::Gas, 200, 600},
                                           SceneCase{"ThirtyClicks", Scene::Clicks, 30, 600}),
                         SceneName);

}  // namespace
