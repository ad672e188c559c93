// Whole steps: a byte string decoded into a sequence of operations on a
// small CollTable (add circles, set velocities and accelerations, Step with
// assorted time steps, clear `active`, swap the response hook), and between
// Steps what a user of the table may also do: write positions, velocities
// and accelerations straight into the circles, with or without telling the
// table, and Reset it (to fewer slots too) and add circles again.
//
// The same operations run on three copies of the world, stepped by the fast,
// the literal and the event engine. After every Step the fast and literal
// engines' results, standard output and circle states must agree to the bit.
// The event engine rounds along another path, so its world drifts apart from
// theirs; it is compared by resynchronisation instead (tests/lockstep/Resync.h):
// before each of its Steps its circles are copied into a fresh table of the
// literal engine, both tables run the Step, and their contacts and states
// must agree within tolerances that grow with the Step's magnitudes
// (kRelativeTolerance). Its own world keeps everything the operations did to
// it: direct writes, setters, new circles and Resets, which it must find by
// itself.
//
// That comparison is made only where "the same physics within rounding" is
// a sound claim (InScope): every circle of the event world within physical
// magnitudes (kPhysical: positions, speeds and accelerations up to 1e5,
// radii from 0.5 to 1e4 pixels), a Step of 0 to 1 s, and the response or no
// hook. The scenes live well inside that (thousands of pixels, hundreds of
// pixels per second, a frame's step). Beyond it the two engines are both
// right and still part: a speed of 1e7 px/s against an acceleration of 1e-5
// makes the contact quartic so ill-conditioned that its roots come and go
// with the instant it is solved from, and accelerations of 2^39 pressing a
// circle on a fixed one make chains of contacts whose times part by more
// than any tolerance tied to rounding. A hook that changes a third circle
// makes the order of contacts within rounding decide the outcome. Outside
// the scope the event engine's Steps are still run and checked as below.
// To reach the scope often, an input whose first byte has its top bit set
// draws every value in physical ranges (Physical); the others draw from the
// whole range of Bytes::Bounded.
//
// What a fresh table cannot know is left out of the comparison: a pair
// consumed in an earlier Step (a contact whose response notified neither
// circle: two fixed circles, or any pair without a hook) is taken again by
// the fresh table. Such contacts are dropped from both lists; under the
// response or without a hook taking one again changes nothing.
//
// Checks, beyond the sanitizers' and the comparisons above:
// - every Step of every engine returns (libFuzzer's -timeout catches one
//   that does not);
// - no position or velocity becomes non-finite: every value decoded is
//   finite and small enough (Bytes::Bounded) that its products stay in
//   the normal range of doubles.
//
// One input stops stepping after a hundred thousand passes or so
// (kPassBudget): each of its Steps ended, and more would only be slow.
//
// A decoded circle never has radius 0: two points meeting have no mass
// between them and trip "mtotal > 0.0" by design. (One point squeezed
// between circles is a case of step_test.)
//
// An operation byte: bits 0-2 the operation, bit 3 the family (clear: the
// table's own calls; set: direct writes and Reset), bits 4-7 its operand.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Bytes.h"
#include "Capture.h"
#include "Check.h"
#include "lockstep/Resync.h"
#include "resolver/Resolver.h"
#include "table/CollTable.h"

namespace {

constexpr int kWorldCircles = 8;
constexpr int kMaxOperations = 64;
constexpr int kValueExp = 24;  // decoded values at most about 2^39
// The event engine against the literal one: tolerances of 2^-30 of the
// Step's magnitudes (ResyncStep), some 2^22 units in the last place.
constexpr double kRelativeTolerance = 0x1p-30;

// The magnitudes within which the event engine is compared (see above).
struct {
    double position = 1e5;      // pixels, each coordinate
    double speed = 1e5;         // pixels per second, each component
    double acceleration = 1e5;  // pixels per second squared, each component
    double minRadius = 0.5, maxRadius = 1e4;
    double step = 1.0;  // seconds; a Step of no time or less does nothing
} constexpr kPhysical;

// What a decoded value stands for, and its range when drawn physically:
// circles within a few hundred pixels of each other, so that they meet,
// at the speeds and accelerations of the scenes and somewhat beyond.
enum class Quantity { Position, Velocity, Acceleration, Radius };

bool physical = false;  // this input draws its values in physical ranges

double Value(Bytes& in, Quantity q) {
    if (!physical) return in.Bounded(kValueExp);
    static const double kRange[] = {512, 2000, 2000, 128};
    const double range = kRange[static_cast<int>(q)];
    // Small whole numbers as in Bounded, for exact zeros and equal values;
    // else a 16-bit fraction of the range.
    const double v = in.U8() % 4 == 0 ? static_cast<std::int8_t>(in.U8())
                                      : static_cast<std::int16_t>(in.U16()) / 32768.0 * range;
    if (q != Quantity::Radius) return v;
    const double r = std::fabs(v);
    return r < kPhysical.minRadius ? kPhysical.minRadius + r : r;
}

struct World {
    Circle circles[kWorldCircles] = {
        Circle(0, 0, 1), Circle(0, 0, 1), Circle(0, 0, 1), Circle(0, 0, 1),
        Circle(0, 0, 1), Circle(0, 0, 1), Circle(0, 0, 1), Circle(0, 0, 1),
    };
    int count = 0;
    CollTable table;
};

World worlds[3];  // fast, literal, event

// The hook that also changes a third circle: after the ordinary response it
// gives the circle in slot thirdIndex of the pair's table a new velocity,
// through the setter, as a hook must. By slot, so that it acts alike in a
// world's table and in the fresh table the event engine is compared with.
int thirdIndex = 0;
Vec2 thirdVelocity;

void ThirdCircleHook(Circle& first, Circle& second) {
    ResolveCollision(first, second);
    const CollTable* table = first.owner;
    if (table == nullptr || thirdIndex >= static_cast<int>(table->slots.size())) return;
    Circle* third = table->slots[thirdIndex];
    if (third != nullptr && third != &first && third != &second) third->SetVelocity(thirdVelocity.x, thirdVelocity.y);
}

double DecodeStep(Bytes& in) {
    static const double kSteps[] = {1.0 / 60, 1.0 / 600, 0.1, 1.0, 0x1p-30, 0.0, -1.0 / 60};
    const std::uint8_t b = in.U8();
    if (b % 8 < 7) return kSteps[b % 8];
    return std::ldexp(in.U8() / 256.0, -(in.U8() % 40));
}

const World* describedWorld = nullptr;
std::string operationsSoFar;
std::string eventBefore;  // the event world's slots before its failing Step

void DescribeCircle(const char* what, int k, const Circle& c) {
    const MotionState& m = c.motion;
    std::fprintf(stderr, "  %s %d pos (%.17g, %.17g) vel (%.17g, %.17g) acc (%.17g, %.17g) r %.17g%s%s\n", what, k,
                 m.pos.x, m.pos.y, m.vel.x, m.vel.y, m.acc.x, m.acc.y, c.radius, c.fixed ? " fixed" : "",
                 c.active ? "" : " inactive");
}

void DescribeWorld() {
    std::fprintf(stderr, "  operations: %s\n", operationsSoFar.c_str());
    for (int k = 0; k < describedWorld->count; ++k) DescribeCircle("circle", k, describedWorld->circles[k]);
    if (!eventBefore.empty()) std::fprintf(stderr, "  the event world's slots before the Step:\n%s", eventBefore.c_str());
}

std::string SlotsText(const CollTable& table) {
    std::string text;
    for (std::size_t k = 0; k < table.slots.size(); ++k) {
        const Circle* c = table.slots[k];
        if (c == nullptr) continue;
        const MotionState& m = c->motion;
        char line[512];
        std::snprintf(line, sizeof line, "  slot %zu pos (%a, %a) vel (%a, %a) acc (%a, %a) r %a%s%s\n", k, m.pos.x,
                      m.pos.y, m.vel.x, m.vel.y, m.acc.x, m.acc.y, c->radius, c->fixed ? " fixed" : "",
                      c->active ? "" : " inactive");
        text += line;
    }
    return text;
}

bool SameState(const World& x, const World& y) {
    for (int k = 0; k < x.count; ++k) {
        const Circle& a = x.circles[k];
        const Circle& b = y.circles[k];
        if (std::memcmp(&a.motion, &b.motion, sizeof a.motion) != 0 || a.active != b.active) return false;
    }
    return true;
}

bool Finite(const Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

bool Within(const Vec2& v, double limit) { return std::fabs(v.x) <= limit && std::fabs(v.y) <= limit; }

// Whether the event engine's next Step is compared with the literal one's.
bool InScope(const CollTable& table, double dt) {
    if (!(dt <= kPhysical.step) || (responseHook != nullptr && responseHook != ResolveCollision)) return false;
    for (const Circle* c : table.slots) {
        if (c == nullptr) continue;
        const MotionState& m = c->motion;
        if (!Within(m.pos, kPhysical.position) || !Within(m.vel, kPhysical.speed) ||
            !Within(m.acc, kPhysical.acceleration) || !(c->radius >= kPhysical.minRadius) ||
            !(c->radius <= kPhysical.maxRadius))
            return false;
    }
    return true;
}

// Steps of the event engine in the scope and outside it: a local
// measure of how often an input reaches the comparison, printed at exit
// when STEP_FUZZ_COUNT is set in the environment.
std::uint64_t stepsInScope = 0;
std::uint64_t undecidedSteps = 0;  // in the scope, left out as undecided (ResyncStep)
std::uint64_t comparedContacts = 0;
std::uint64_t unscopedSteps = 0;

// A world may legitimately take tens of thousands of passes in every Step (a
// ball trapped in a narrow gap between fixed circles bounces there for real,
// and each Step still ends). Past this many passes of one input its world is
// not stepped any further, so that one input cannot take the fuzzer's time.
constexpr std::uint64_t kPassBudget = 100000;
std::uint64_t passesBeforeInput = 0;  // the table counts passes over its life
std::uint64_t eventPassesBeforeInput = 0;

void RunStep(double dt) {
    if (worlds[0].table.passCount - passesBeforeInput > kPassBudget ||
        worlds[2].table.passCount - eventPassesBeforeInput > kPassBudget)
        return;
    int counts[2];
    std::string outputs[2];
    for (int w = 0; w < 2; ++w) {
        const StdoutCapture capture;
        counts[w] = worlds[w].table.Step(dt);
        outputs[w] = capture.Text();
    }
    FUZZ_CHECK(counts[0] == counts[1], "Step(%a) gathered %d pairs in the fast engine, %d in the literal one", dt,
               counts[0], counts[1]);
    FUZZ_CHECK(outputs[0] == outputs[1], "Step(%a) printed differently:\nfast:\n%s\nliteral:\n%s", dt,
               outputs[0].c_str(), outputs[1].c_str());
    FUZZ_CHECK(SameState(worlds[0], worlds[1]), "Step(%a) left the engines' circles in different states", dt);
    for (int k = 0; k < worlds[0].count; ++k) {
        const MotionState& m = worlds[0].circles[k].motion;
        FUZZ_CHECK(Finite(m.pos) && Finite(m.vel), "Step(%a) left circle %d at (%g, %g) moving at (%g, %g)", dt, k,
                   m.pos.x, m.pos.y, m.vel.x, m.vel.y);
    }
    if (!InScope(worlds[2].table, dt)) {
        ++unscopedSteps;
        const StdoutCapture capture;
        worlds[2].table.Step(dt);
    } else {
        ++stepsInScope;
        const StdoutCapture capture;
        const std::string before = SlotsText(worlds[2].table);
        ResyncSummary summary;
        ResyncTolerance tolerance;
        tolerance.time = tolerance.position = tolerance.velocity = 0.0;
        tolerance.relative = kRelativeTolerance;
        tolerance.skipUndecided = true;
        // The hook unwrapped: each engine runs the response on its own path.
        ResyncStep(worlds[2].table, dt, StepEngine::Literal, summary, tolerance, HookCalls::NotCaptured);
        if (!summary.difference.empty()) eventBefore = before;
        undecidedSteps += summary.uncompared;
        if (summary.uncompared == 0) comparedContacts += summary.contacts;
        ReportMargin("event engine's difference", summary.worstRatio);
        FUZZ_CHECK(summary.difference.empty(), "Step(%a) of the event engine against the literal one: %s", dt,
                   summary.difference.c_str());
    }
    for (int k = 0; k < worlds[2].count; ++k) {
        const MotionState& m = worlds[2].circles[k].motion;
        FUZZ_CHECK(Finite(m.pos) && Finite(m.vel),
                   "Step(%a) of the event engine left circle %d at (%g, %g) moving at (%g, %g)", dt, k, m.pos.x,
                   m.pos.y, m.vel.x, m.vel.y);
    }
}

// The operations of the second family: what a user may do to the circles
// and the table between Steps besides the setters. A value written straight
// into a circle is not seen by the table until it is told (or, for the fast
// engine, until it notices at the next Step); both engines must agree either way.
void BetweenSteps(std::uint8_t code, int target, Bytes& in) {
    switch (code % 8) {
        case 0:
        case 1:
        case 2: {  // one vector written directly: position, velocity or acceleration
            static const Quantity kQuantities[] = {Quantity::Position, Quantity::Velocity, Quantity::Acceleration};
            const double x = Value(in, kQuantities[code % 8]);
            const double y = Value(in, kQuantities[code % 8]);
            if (target >= worlds[0].count) return;
            static const char* const kNames[] = {"pos", "vel", "acc"};
            for (World& w : worlds) {
                MotionState& m = w.circles[target].motion;
                Vec2* const fields[] = {&m.pos, &m.vel, &m.acc};
                *fields[code % 8] = Vec2(x, y);
            }
            operationsSoFar += std::string("write-") + kNames[code % 8] + "(" + std::to_string(target) + ") ";
            return;
        }
        case 3: {  // a position written directly, then the table told
            const double x = Value(in, Quantity::Position);
            const double y = Value(in, Quantity::Position);
            if (target >= worlds[0].count) return;
            for (World& w : worlds) {
                Circle& c = w.circles[target];
                c.motion.pos = Vec2(x, y);
                w.table.OnCircleChanged(&c);
            }
            operationsSoFar += "write-pos-told(" + std::to_string(target) + ") ";
            return;
        }
        case 4:
        case 5: {  // Reset to any number of slots, then the first circles added again
            const unsigned slots = in.U8() % (kWorldCircles + 1);
            const int keep = in.U8() % (worlds[0].count + 1);
            const bool reversed = code & 0x80;
            for (World& w : worlds) {
                w.table.Reset(slots);
                w.count = keep;
                for (int k = 0; k < keep; ++k) w.table.AddCircle(&w.circles[reversed ? keep - 1 - k : k]);
            }
            operationsSoFar += "reset(" + std::to_string(slots) + ", keep " + std::to_string(keep) +
                               (reversed ? " reversed) " : ") ");
            return;
        }
        case 6: {  // a whole motion written directly, then the velocity set again through its setter
            MotionState m;
            m.pos.x = Value(in, Quantity::Position);
            m.pos.y = Value(in, Quantity::Position);
            m.vel.x = Value(in, Quantity::Velocity);
            m.vel.y = Value(in, Quantity::Velocity);
            m.acc.x = Value(in, Quantity::Acceleration);
            m.acc.y = Value(in, Quantity::Acceleration);
            if (target >= worlds[0].count) return;
            for (World& w : worlds) {
                Circle& c = w.circles[target];
                c.motion = m;
                c.SetVelocity(m.vel.x, m.vel.y);
            }
            operationsSoFar += "write-motion-set(" + std::to_string(target) + ") ";
            return;
        }
        default:  // 7: the circle made active again
            if (target >= worlds[0].count) return;
            for (World& w : worlds) w.circles[target].active = true;
            operationsSoFar += "active(" + std::to_string(target) + ") ";
            return;
    }
}

void PrintCounts() {
    std::fprintf(stderr,
                 "step_fuzz: %llu Steps of the event engine in the scope (%llu of them left out as undecided, "
                 "%llu contacts in the others), %llu outside it\n",
                 static_cast<unsigned long long>(stepsInScope), static_cast<unsigned long long>(undecidedSteps),
                 static_cast<unsigned long long>(comparedContacts), static_cast<unsigned long long>(unscopedSteps));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::getenv("STEP_FUZZ_COUNT") != nullptr) std::atexit(PrintCounts);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    const std::uint8_t first = in.U8();
    const unsigned slots = first % 5;
    physical = first & 0x80;
    worlds[0].table.engine = StepEngine::Fast;
    worlds[1].table.engine = StepEngine::Literal;
    worlds[2].table.engine = StepEngine::Event;
    for (World& w : worlds) {
        w.count = 0;
        w.table.Reset(slots);
    }
    passesBeforeInput = worlds[0].table.passCount;
    eventPassesBeforeInput = worlds[2].table.passCount;
    responseHook = ResolveCollision;
    restitution = 1.0;
    operationsSoFar.clear();
    eventBefore.clear();
    describedWorld = &worlds[0];
    fuzzDescribeCase = DescribeWorld;

    for (int op = 0; op < kMaxOperations && !in.Empty(); ++op) {
        const std::uint8_t code = in.U8();
        const int target = (code >> 4) % kWorldCircles;
        if (code & 8) {
            BetweenSteps(code, target, in);
            continue;
        }
        switch (code % 8) {
            case 0: {  // add a circle
                const double x = Value(in, Quantity::Position);
                const double y = Value(in, Quantity::Position);
                double r = std::fabs(Value(in, Quantity::Radius));
                if (r == 0) r = 1;
                const bool fixed = code & 0x80;
                if (worlds[0].count == kWorldCircles) break;
                for (World& w : worlds) {
                    Circle& c = w.circles[w.count++];
                    c = Circle(x, y, r);
                    c.fixed = fixed;
                    w.table.AddCircle(&c);
                }
                operationsSoFar += "add ";
                break;
            }
            case 1:
            case 2: {  // set a velocity or an acceleration
                const Quantity q = code % 8 == 1 ? Quantity::Velocity : Quantity::Acceleration;
                const double x = Value(in, q);
                const double y = Value(in, q);
                if (target >= worlds[0].count) break;
                for (World& w : worlds) {
                    Circle& c = w.circles[target];
                    if (code % 8 == 1) {
                        c.SetVelocity(x, y);
                    } else {
                        c.SetAcceleration(x, y);
                    }
                }
                operationsSoFar += code % 8 == 1 ? "velocity " : "acceleration ";
                break;
            }
            case 3:
            case 7: {  // step
                const double dt = code % 8 == 7 ? 1.0 / 60 : DecodeStep(in);
                operationsSoFar += "step(" + std::to_string(dt) + ") ";
                RunStep(dt);
                break;
            }
            case 4:  // clear active
                if (target >= worlds[0].count) break;
                for (World& w : worlds) w.circles[target].active = false;
                operationsSoFar += "inactive ";
                break;
            case 5: {  // swap the hook
                static const ResponseHook kHooks[] = {nullptr, ResolveCollision, ThirdCircleHook};
                responseHook = kHooks[(code >> 4) % 3];
                thirdIndex = in.U8() % kWorldCircles;
                const double x = Value(in, Quantity::Velocity);
                thirdVelocity = Vec2(x, Value(in, Quantity::Velocity));
                operationsSoFar += "hook ";
                break;
            }
            default:  // 6: toggle fixed
                if (target >= worlds[0].count) break;
                for (World& w : worlds) w.circles[target].fixed = !w.circles[target].fixed;
                operationsSoFar += "fixed ";
                break;
        }
    }
    responseHook = ResolveCollision;
    return 0;
}
