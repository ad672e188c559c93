// arena_collisions: the engine, its scenes and its figures from Python.
// Every input is checked here, before anything changes: the engine itself
// trusts its callers and stops on an assert where Python wants an exception.

#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "python/CapturedOutput.h"
#include "python/World.h"
#include "resolver/Resolver.h"
#include "scenes/EngineOutput.h"
#include "scenes/Measure.h"
#include "scenes/Options.h"
#include "scenes/Physics.h"
#include "scenes/Record.h"
#include "scenes/Replay.h"
#include "scenes/Run.h"
#include "step/ResponseHook.h"
#include "table/StepEngine.h"

namespace py = pybind11;

namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The engine's output stream and its response hook are the process's, not a
// table's: Steps of different worlds take turns. Taken with the GIL released,
// so that a callback waiting for the GIL cannot wait on it for ever.
std::mutex& StepLock() {
    // A function-local static is built on the first call, and C++ makes that first call
    // thread-safe, so no thread can lock a mutex that is not yet constructed.
    static std::mutex lock;
    return lock;
}

// Turns a Python-side name into the enum through EngineNamed, and an unknown name into a
// ValueError. Fast is only a starting value: it is returned solely when EngineNamed reports
// success.
StepEngine EngineByName(const std::string& name) {
    StepEngine engine = StepEngine::Fast;
    if (!EngineNamed(name.c_str(), engine)) {
        std::string known;
        // The separator is empty for the first name and ", " afterwards, so the message lists the
        // table's names without a leading or trailing comma.
        for (const StepEngineName& e : kStepEngineNames) known += std::string(known.empty() ? "" : ", ") + e.name;
        throw py::value_error("unknown engine '" + name + "'; known: " + known);
    }
    return engine;
}

// An array of numbers as float64, C order: ints and floats are taken,
// anything else (bool, complex, strings, objects) is a TypeError.
Doubles NumberArray(const py::handle& value, const char* what) {
    // Two kinds of failure meet here: ensure may hand back an empty handle or a Python error may
    // be thrown. The catch turns the second into the first, so the caller sees one TypeError that
    // names the argument.
    py::array array;
    try {
        array = py::array::ensure(value);
    } catch (const py::error_already_set&) {
        array = py::array();
    }
    if (!array) throw py::type_error(std::string(what) + ": not convertible to an array of numbers");
    // The kind is read from the array as given, before conversion. After forcecast it would be too
    // late: True would already have become 1.0 and looked like an ordinary number.
    const char kind = array.dtype().kind();
    if (kind != 'f' && kind != 'i' && kind != 'u') {
        throw py::type_error(std::string(what) + ": numbers expected, got an array of dtype " +
                             std::string(py::str(array.dtype())));
    }
    // The result is contiguous float64, which is what lets the callers walk data() with a flat
    // index. An input that already has that form is not copied, so the result can share memory
    // with the caller's array and is to be treated as read-only.
    return Doubles::ensure(array);
}

// The index in the message counts through the array in C order: for an (n, 2) array, flat index 5
// is row 2, column 1.
void CheckFinite(const Doubles& a, const char* what) {
    const double* d = a.data();
    for (py::ssize_t k = 0; k < a.size(); ++k) {
        if (!std::isfinite(d[k])) throw py::value_error(std::string(what) + ": not finite at flat index " + std::to_string(k));
    }
}

// Written as !(x > 0) so that a NaN would fail too, though the callers pass arrays from Column,
// which has already refused NaN and infinities.
void CheckPositive(const Doubles& a, const char* what) {
    const double* d = a.data();
    for (py::ssize_t k = 0; k < a.size(); ++k) {
        if (!(d[k] > 0)) throw py::value_error(std::string(what) + " must be positive; index " + std::to_string(k) + " holds " + std::to_string(d[k]));
    }
}

// An (n, 2) array of finite numbers.
Doubles Pairs(const py::handle& value, py::ssize_t n, const char* what) {
    // A negative n accepts any number of rows. add_many uses this for the positions and then holds
    // its other arrays to the count it found. Zero rows pass, as long as the second dimension is
    // 2.
    Doubles a = NumberArray(value, what);
    if (a.ndim() != 2 || a.shape(1) != 2 || (n >= 0 && a.shape(0) != n)) {
        std::string shape = "(";
        // Spells the shape as Python prints a tuple: a 3 by 3 array gives "(3, 3)", and a
        // one-dimensional array of 4 gets the trailing comma, "(4,)".
        for (py::ssize_t d = 0; d < a.ndim(); ++d) shape += (d ? ", " : "") + std::to_string(a.shape(d));
        throw py::value_error(std::string(what) + ": shape (" + (n >= 0 ? std::to_string(n) : std::string("n")) +
                              ", 2) expected, got " + shape + (a.ndim() == 1 ? ",)" : ")"));
    }
    CheckFinite(a, what);
    return a;
}

// An (n,) array of finite numbers.
Doubles Column(const py::handle& value, py::ssize_t n, const char* what) {
    // Same rule for n as in Pairs: negative means any length. A plain number has zero dimensions
    // and is refused, so one value is never spread over all circles.
    Doubles a = NumberArray(value, what);
    if (a.ndim() != 1 || (n >= 0 && a.shape(0) != n)) {
        throw py::value_error(std::string(what) + ": shape (" + (n >= 0 ? std::to_string(n) : std::string("n")) +
                              ",) expected, got " + std::to_string(a.ndim()) + " dimensions");
    }
    CheckFinite(a, what);
    return a;
}

// An (n,) array of booleans.
py::array_t<bool> Flags(const py::handle& value, py::ssize_t n, const char* what) {
    py::array array = py::array::ensure(value);
    // No conversion from numbers: an integer array of 0 and 1 is a TypeError. The test for an
    // empty handle comes first because dtype() needs an array to ask.
    if (!array || array.dtype().kind() != 'b') throw py::type_error(std::string(what) + ": an array of bool expected");
    if (array.ndim() != 1 || array.shape(0) != n) {
        throw py::value_error(std::string(what) + ": shape (" + std::to_string(n) + ",) expected");
    }
    return py::array_t<bool, py::array::c_style | py::array::forcecast>::ensure(array);
}

// For a single circle's vectors. Takes a tuple, list or array of exactly two numbers; the shape
// test must precede the reads of elements 0 and 1.
Vec2 Point(const py::handle& value, const char* what) {
    Doubles a = NumberArray(value, what);
    if (a.ndim() != 1 || a.shape(0) != 2) throw py::value_error(std::string(what) + ": two numbers expected");
    CheckFinite(a, what);
    return Vec2(a.data()[0], a.data()[1]);
}

// Hands the value back so that the check can sit inside a larger expression, as in the radius test
// of "add".
double Finite(double value, const char* what) {
    if (!std::isfinite(value)) throw py::value_error(std::string(what) + " must be finite");
    return value;
}

// Both Run and the "run" binding call this; the latter needs it before it divides by dt.
double StepLength(double dt) {
    if (!std::isfinite(dt) || !(dt > 0)) throw py::value_error("the step must be finite and positive, got " + std::to_string(dt));
    return dt;
}

// The layout of one contact record as NumPy sees it. A dtype made from a plain list of fields is
// packed, so the offsets are 0, 8, 16, 20 and 24 and a record takes 25 bytes, with no padding at
// the end.
py::dtype ContactType() {
    // Never freed: a static's destructor would run after the interpreter has gone.
    static const py::dtype* type = [] {
        py::list fields;
        fields.append(py::make_tuple("step", "<i8"));
        fields.append(py::make_tuple("time", "<f8"));
        fields.append(py::make_tuple("first", "<i4"));
        fields.append(py::make_tuple("second", "<i4"));
        fields.append(py::make_tuple("wall", "?"));
        return new py::dtype(py::dtype::from_args(fields));
    }();
    return *type;
}

// Copies the contacts into a new NumPy array that owns its memory, so the result stays valid when
// the world clears its own vector at the next run. No contacts give an array of length 0 with the
// same dtype.
py::array ContactArray(const std::vector<ContactRecord>& contacts) {
    const std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(contacts.size())};
    py::array out(ContactType(), shape);
    // Straight into the packed records, at the offsets the type gives.
    static const std::vector<std::size_t> at = [] {
        // A dtype's "fields" maps each name to a tuple of type and offset, hence element 1. The
        // order of the names in the loop below fixes the meaning of at[0] to at[4] in the copy.
        const py::dict fields = ContactType().attr("fields");
        std::vector<std::size_t> offsets;
        for (const char* name : {"step", "time", "first", "second", "wall"}) {
            offsets.push_back(fields[name].cast<py::tuple>()[1].cast<std::size_t>());
        }
        return offsets;
    }();
    static const std::size_t size = static_cast<std::size_t>(ContactType().itemsize());
    char* data = static_cast<char*>(out.mutable_data());
    // Packed records are not aligned: the second one starts at byte 25, so its time lies at byte
    // 33. memcpy is used because storing through a double pointer there would be undefined. Each
    // copy takes the size of the C++ member, so the widths in ContactRecord and in ContactType
    // have to change together.
    for (const ContactRecord& c : contacts) {
        std::memcpy(data + at[0], &c.step, sizeof c.step);
        std::memcpy(data + at[1], &c.time, sizeof c.time);
        std::memcpy(data + at[2], &c.first, sizeof c.first);
        std::memcpy(data + at[3], &c.second, sizeof c.second);
        std::memcpy(data + at[4], &c.wall, sizeof c.wall);
        data += size;
    }
    return out;
}

class PyWorld;

// The world whose Step is running with a Python response, and the contact it
// is handling: the response hook is a plain function pointer.
struct HookContext {
    // Trampoline reaches the world's flags and its Python callable through this pointer.
    PyWorld* world = nullptr;
    // The Python object of the same world, passed to the response as its first argument. The
    // reference also keeps the world alive during the Step.
    py::object self;
};
// Set and cleared by StepOnce while it holds StepLock, so one pointer serves all worlds. It is
// null except during a Step that has a Python response.
HookContext* gHook = nullptr;

// A World with what Python needs around it: the response callable, the contact records and the
// state of a running step. Run drives StepOnce, which installs Trampoline as the engine's hook;
// Trampoline calls back into Python and stores an exception, and Run raises it after the engine
// has returned. The bindings call CheckIdle or CheckSlot first, so that a callback or another
// thread cannot disturb a running step.
class PyWorld {
public:
    // An unknown engine name throws out of the constructor, so Python gets the ValueError and no
    // world.
    PyWorld(bool walls, const std::string& engine, bool log) : world(walls), log(log) {
        world.arena().table.engine = EngineByName(engine);
    }

    World world;
    bool log;
    // None means that StepOnce installs no hook and leaves whichever one is in place.
    py::object response = py::none();
    std::string text;  // the last Step's engine output
    // Collected over one call of Run, which clears it at the start; each step of that run appends
    // to it.
    std::vector<ContactRecord> contacts;

    // Inside a Step: the two slots of the contact a callback handles, or
    // -1 when no callback runs (then no circle may be touched).
    bool inStep = false;
    int contactFirst = -1;
    int contactSecond = -1;
    // Set by Trampoline when a response raises. It silences the rest of that Step, ends the loop
    // in Run, and is cleared by RaiseCallbackError.
    bool failed = false;
    std::shared_ptr<py::error_already_set> error;  // the first exception a callback raised
    // Counts calls into Python over the world's life, including one that raises. Contacts skipped
    // after a failure are not counted, and a new run does not reset it.
    std::int64_t callbacks = 0;

    int Count() const { return world.Count(); }

    // Guards what needs the whole world at rest. inStep is set for a complete Run, so this also
    // refuses calls made from a response and from threads that get the GIL between two steps.
    void CheckIdle(const char* what) const {
        if (inStep) throw py::value_error(std::string(what) + " is not possible while the world steps (inside a step or its response)");
    }

    // Slots run from 0 to Count() - 1; negative ones do not count from the end as Python indices
    // do. During a step with no callback active both contact slots are -1, so the second test
    // refuses every slot. Returns the slot for use in an expression.
    int CheckSlot(int slot) const {
        const int n = Count();
        if (slot < 0 || slot >= n) throw py::index_error("slot " + std::to_string(slot) + " out of range (0 to " + std::to_string(n - 1) + ")");
        if (inStep && slot != contactFirst && slot != contactSecond) {
            throw py::value_error("inside a response only the contact's two circles may be touched (slots " +
                                  std::to_string(contactFirst) + " and " + std::to_string(contactSecond) + ")");
        }
        return slot;
    }

    // Steps with the GIL released; contacts of every step appended.
    // One Step with the GIL released, its contacts appended.
    int StepOnce(const py::object& self, double dt) {
        // Declared outside the inner block on purpose: filling and destroying it changes a Python
        // reference count, which needs the GIL, and the GIL is held both before that block and
        // after it.
        HookContext context;
        const bool withHook = !response.is_none();
        if (withHook) {
            context.world = this;
            context.self = self;
        }
        int count;
        {
            // The order of these two guards matters. The GIL goes first, so a thread waiting for
            // StepLock does not hold it and a running callback can take it. On leaving, the lock
            // is dropped before the GIL is taken again.
            py::gil_scoped_release release;
            std::lock_guard<std::mutex> lock(StepLock());
            // The hook is global, so the previous one is put back after the Step; otherwise the
            // next Step of a world without a response would still call Trampoline.
            const ResponseHook saved = responseHook;
            if (withHook) {
                gHook = &context;
                responseHook = &PyWorld::Trampoline;
            }
            count = world.Step(dt, log, text, contacts);
            responseHook = saved;
            gHook = nullptr;
        }
        return count;
    }

    static void Trampoline(Circle& first, Circle& second) {
        // gHook is valid without further locking: this runs inside world.Step, while StepOnce
        // holds StepLock.
        PyWorld& self = *gHook->world;
        py::gil_scoped_acquire acquire;
        if (self.failed) return;  // no response after a failing one
        // The engine passes circles by reference, but Python addresses them by slot. Storing the
        // slots before the call is what lets CheckSlot admit these two circles to "circle",
        // "set_velocity" and "resolve" from within the response.
        self.contactFirst = self.world.arena().table.FindSlot(&first);
        self.contactSecond = self.world.arena().table.FindSlot(&second);
        ++self.callbacks;
        try {
            self.response(gHook->self, self.contactFirst, self.contactSecond);
        } catch (py::error_already_set& e) {
            // The engine cannot unwind: the Step ends without further
            // responses, and the error is raised once it has.
            self.failed = true;
            // Kept in the world because this frame ends long before the error can be raised. As
            // failed now blocks further calls, the first exception is not overwritten.
            self.error = std::make_shared<py::error_already_set>(e);
        }
        // Reached after a normal return and after a caught exception alike, so no circle stays
        // open to access once the response is over.
        self.contactFirst = self.contactSecond = -1;
    }

    // The flag is cleared and the stored error moved out before the throw, so the world can be
    // stepped again after Python has handled the exception.
    void RaiseCallbackError() {
        if (!failed) return;
        failed = false;
        std::shared_ptr<py::error_already_set> e = std::move(error);
        throw py::error_already_set(*e);
    }

    // Runs up to `steps` steps and returns their contacts as one array. CheckIdle has to come
    // before Busy: a nested call from a response must be refused before it can set the flag, since
    // its Busy would clear it on the way out while the outer run still goes on.
    py::array Run(const py::object& self, std::int64_t steps, double dt) {
        CheckIdle("a step");
        StepLength(dt);
        // Python buffers its own standard output apart from the C library's. Flushing first keeps
        // text printed earlier from Python ahead of the engine's lines.
        if (log) py::module_::import("sys").attr("stdout").attr("flush")();
        // Set for the whole run, the GIL held: another thread that gets the
        // GIL while a step runs finds the world busy, and so does a response.
        struct Busy {
            // A guard object, so that the flag is also cleared when a step or the array building
            // throws; a flag left set would lock the world for good.
            bool& flag;
            explicit Busy(bool& f) : flag(f) { flag = true; }
            ~Busy() { flag = false; }
        } busy(inStep);
        contacts.clear();
        // A failing response ends the run after its own step: with 100 steps asked and an error in
        // the third, three are made. Zero steps give an empty array.
        for (std::int64_t k = 0; k < steps && !failed; ++k) StepOnce(self, dt);
        py::array out = ContactArray(contacts);
        // Comes last, so the error leaves only when no engine code is on the stack. Nothing is
        // returned then, though the steps already made stay in the world.
        RaiseCallbackError();
        return out;
    }
};

// The member pointer picks position, velocity or acceleration, so one loop serves all three
// properties. Circle k fills elements 2k and 2k + 1. The array is a copy: writing to one of its
// elements leaves the world as it was, and only assigning the whole property changes it.
py::array_t<double> Rows2(const PyWorld& w, Vec2 MotionState::*field) {
    const int n = w.Count();
    py::array_t<double> out({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(2)});
    double* d = out.mutable_data();
    for (int k = 0; k < n; ++k) {
        const Vec2& v = w.world.At(k).motion.*field;
        d[2 * k] = v.x;
        d[2 * k + 1] = v.y;
    }
    return out;
}

void SetRows2(PyWorld& w, const py::handle& value, Vec2 MotionState::*field, const char* what) {
    w.CheckIdle("writing the states");
    const int n = w.Count();
    // The whole array is checked before the first circle is written, so a bad row near the end
    // cannot leave the world half updated.
    Doubles a = Pairs(value, n, what);
    const double* d = a.data();
    for (int k = 0; k < n; ++k) {
        Circle& c = w.world.At(k);
        Vec2& v = c.motion.*field;
        // Only the circles that changed are timed again.
        if (std::memcmp(&v.x, d + 2 * k, sizeof(double)) == 0 && std::memcmp(&v.y, d + 2 * k + 1, sizeof(double)) == 0) continue;
        // The new value must be in place before Changed is called. The comparison above is by
        // bits, so 0.0 and -0.0 count as different and the circle is timed again.
        v = Vec2(d[2 * k], d[2 * k + 1]);
        w.world.Changed(k);
    }
}

py::dict Figures(const GasFigures& f) {
    py::dict d;
    d["balls"] = f.balls;
    d["mean_speed"] = f.meanSpeed;
    d["mean_square"] = f.meanSquare;
    d["ks_distance"] = f.ksDistance;
    return d;
}

// Input for figures and histogram. Circles that CountsAsGas refuses are left out, so the result
// can be shorter than Count() and its indices are not slots.
std::vector<double> Speeds(const PyWorld& w) {
    std::vector<double> speeds;
    const int n = w.Count();
    for (int k = 0; k < n; ++k) {
        const Circle& c = w.world.At(k);
        if (CountsAsGas(c)) speeds.push_back(Length(c.motion.vel));
    }
    return speeds;
}

// Builds a list of command-line arguments and gives it to ParseOptions, so that its parser judges
// the values and its error text becomes the ValueError. An argument that is None is left out, and
// the parser's own default holds.
Options SceneOptions(const std::string& scene, py::object balls, py::object radius, py::object seconds, std::uint64_t seed,
                     const std::string& engine) {
    std::vector<std::string> args{"--scene", scene, "--seed", std::to_string(seed), "--engine", engine};
    if (!balls.is_none()) args.insert(args.end(), {"--balls", std::to_string(balls.cast<long long>())});
    // Python's repr of a float is the shortest text that reads back to the same double.
    // std::to_string would keep six decimals only, turning 0.12345678 into 0.123457 and so
    // changing the scene.
    if (!radius.is_none()) args.insert(args.end(), {"--radius", std::string(py::repr(py::float_(radius)))});
    if (!seconds.is_none()) args.insert(args.end(), {"--seconds", std::string(py::repr(py::float_(seconds)))});
    const ParseResult parsed = ParseOptions(args);
    if (!parsed.ok) throw py::value_error(parsed.error);
    return parsed.options;
}

// Goes through the JSON text, so the dictionary has the same keys and values as the summary
// FormatJson writes.
py::object SummaryDict(const Summary& summary) {
    return py::module_::import("json").attr("loads")(FormatJson(summary));
}

// The scene's starting state in a new world (the clicks scene's clicks are
// made by its steps, as arena-sim makes them).
PyWorld* BuildSceneWorld(const Options& options, bool log) {
    // Returned as a plain pointer: the "scene" binding passes it to Python with take_ownership,
    // and Python deletes it.
    auto* w = new PyWorld(true, NameOf(options.engine), log);
    BuildScene(w->world.arena(), options);
    if (options.scene == Scene::Clicks) w->world.SetClicks(ClickFeeder(options.balls, options.seed));
    return w;
}

}  // namespace

PYBIND11_MODULE(arena_collisions, m) {
    m.doc() = "Exact event-driven collisions of accelerating circles: the arena engine from Python.";

    py::list names;
    for (const StepEngineName& e : kStepEngineNames) names.append(e.name);
    m.attr("engines") = py::tuple(names);
    m.attr("FRAME") = kFrameTime;
    m.attr("CAPACITY") = kMaxCircles;
    m.attr("SCREEN") = py::make_tuple(kScreenWidth, kScreenHeight);
    m.attr("contact_dtype") = ContactType();

    py::class_<WorldState>(m, "State", "A snapshot of a world: World.state() makes one, World.set_state() restores it.")
        .def_property_readonly("count", [](const WorldState& s) { return s.circles.size(); })
        .def_property_readonly("steps", [](const WorldState& s) { return s.steps; });

    py::class_<PyWorld>(m, "World")
        .def(py::init<bool, const std::string&, bool>(), py::arg("walls") = true, py::arg("engine") = "fast",
             py::arg("log") = false)
        .def_property("engine", [](const PyWorld& w) { return std::string(NameOf(w.world.arena().table.engine)); },
                      [](PyWorld& w, const std::string& name) {
                          // The setter is refused during a step, so the engine cannot be exchanged
                          // between two steps of one run either.
                          w.CheckIdle("changing the engine");
                          w.world.arena().table.engine = EngineByName(name);
                      })
        .def_readwrite("log", &PyWorld::log)
        .def("__len__", &PyWorld::Count)
        .def_property_readonly("count", &PyWorld::Count)
        .def_property_readonly("room", [](const PyWorld& w) { return w.world.Room(); })
        .def_property_readonly("steps", [](const PyWorld& w) { return w.world.Steps(); })
        .def_property_readonly("passes", [](const PyWorld& w) { return w.world.arena().table.passCount; })
        .def(
            "add",
            [](PyWorld& w, py::handle position, py::handle velocity, py::handle acceleration, double radius,
               py::object mass, bool fixed, bool active) {
                // Each argument is checked and the circle completed as a local before Add is
                // called, so a refused argument leaves the world unchanged. Add's result, the
                // slot, is what Python gets.
                w.CheckIdle("adding a circle");
                const Vec2 p = Point(position, "position");
                const Vec2 v = Point(velocity, "velocity");
                const Vec2 a = Point(acceleration, "acceleration");
                if (!(Finite(radius, "radius") > 0)) throw py::value_error("radius must be positive");
                Circle c(p.x, p.y, radius);
                // Without a mass the circle keeps the one its constructor gave it.
                if (!mass.is_none()) {
                    const double m = Finite(mass.cast<double>(), "mass");
                    if (!(m > 0)) throw py::value_error("mass must be positive");
                    c.mass = m;
                }
                c.motion.vel = v;
                c.motion.acc = a;
                c.fixed = fixed;
                c.active = active;
                if (w.world.Room() < 1) throw py::value_error("the world is full");
                return w.world.Add(c);
            },
            py::arg("position"), py::arg("velocity") = py::make_tuple(0.0, 0.0),
            py::arg("acceleration") = py::make_tuple(0.0, 0.0), py::arg("radius") = 10.0, py::arg("mass") = py::none(),
            py::arg("fixed") = false, py::arg("active") = true)
        .def(
            "add_many",
            [](PyWorld& w, py::handle positions, py::handle velocities, py::object accelerations, py::handle radii,
               py::object masses) {
                // All or nothing: the shapes, the values and the room are checked before the loop
                // that adds, so an error means that no circle was added.
                w.CheckIdle("adding circles");
                Doubles p = Pairs(positions, -1, "positions");
                const py::ssize_t n = p.shape(0);
                Doubles v = Pairs(velocities, n, "velocities");
                // An array made from a shape alone holds uninitialised memory, hence the fill with
                // zeros in the next statement when no accelerations are given.
                Doubles a = accelerations.is_none() ? Doubles({n, py::ssize_t(2)}) : Pairs(accelerations, n, "accelerations");
                if (accelerations.is_none()) std::fill(a.mutable_data(), a.mutable_data() + a.size(), 0.0);
                Doubles r = Column(radii, n, "radii");
                CheckPositive(r, "radii");
                Doubles mass;
                if (!masses.is_none()) {
                    mass = Column(masses, n, "masses");
                    CheckPositive(mass, "masses");
                }
                if (n > w.world.Room()) {
                    throw py::value_error(std::to_string(n) + " circles do not fit: room for " + std::to_string(w.world.Room()));
                }
                // Element k is the slot of input row k, so the caller can find each circle again.
                py::array_t<int> slots(n);
                for (py::ssize_t k = 0; k < n; ++k) {
                    Circle c(p.at(k, 0), p.at(k, 1), r.at(k));
                    if (!masses.is_none()) c.mass = mass.at(k);
                    c.motion.vel = Vec2(v.at(k, 0), v.at(k, 1));
                    c.motion.acc = Vec2(a.at(k, 0), a.at(k, 1));
                    slots.mutable_at(k) = w.world.Add(c);
                }
                return slots;
            },
            py::arg("positions"), py::arg("velocities"), py::arg("accelerations") = py::none(), py::arg("radii"),
            py::arg("masses") = py::none())
        .def_property("positions", [](const PyWorld& w) { w.CheckIdle("reading the states"); return Rows2(w, &MotionState::pos); },
                      [](PyWorld& w, py::handle v) { SetRows2(w, v, &MotionState::pos, "positions"); })
        .def_property("velocities", [](const PyWorld& w) { w.CheckIdle("reading the states"); return Rows2(w, &MotionState::vel); },
                      [](PyWorld& w, py::handle v) { SetRows2(w, v, &MotionState::vel, "velocities"); })
        .def_property("accelerations", [](const PyWorld& w) { w.CheckIdle("reading the states"); return Rows2(w, &MotionState::acc); },
                      [](PyWorld& w, py::handle v) { SetRows2(w, v, &MotionState::acc, "accelerations"); })
        .def_property(
            "masses",
            [](const PyWorld& w) {
                w.CheckIdle("reading the states");
                py::array_t<double> out(w.Count());
                for (int k = 0, n = w.Count(); k < n; ++k) out.mutable_at(k) = w.world.At(k).mass;
                return out;
            },
            [](PyWorld& w, py::handle value) {
                w.CheckIdle("writing the states");
                Doubles a = Column(value, w.Count(), "masses");
                CheckPositive(a, "masses");
                // Masses enter the response only, not the pair times: nothing to retime.
                for (int k = 0, n = w.Count(); k < n; ++k) w.world.At(k).mass = a.at(k);
            })
        .def_property(
            "radii",
            [](const PyWorld& w) {
                w.CheckIdle("reading the states");
                py::array_t<double> out(w.Count());
                for (int k = 0, n = w.Count(); k < n; ++k) out.mutable_at(k) = w.world.At(k).radius;
                return out;
            },
            [](PyWorld& w, py::handle value) {
                w.CheckIdle("writing the states");
                Doubles a = Column(value, w.Count(), "radii");
                CheckPositive(a, "radii");
                for (int k = 0, n = w.Count(); k < n; ++k) {
                    Circle& c = w.world.At(k);
                    // Skips circles whose radius has the same bits as before, so that assigning an
                    // array with one altered entry retimes one circle.
                    if (std::memcmp(&c.radius, &a.at(k), sizeof(double)) == 0) continue;
                    c.radius = a.at(k);
                    w.world.Changed(k);
                }
            })
        .def_property(
            "fixed",
            [](const PyWorld& w) {
                w.CheckIdle("reading the states");
                py::array_t<bool> out(w.Count());
                for (int k = 0, n = w.Count(); k < n; ++k) out.mutable_at(k) = w.world.At(k).fixed;
                return out;
            },
            [](PyWorld& w, py::handle value) {
                w.CheckIdle("writing the states");
                // `auto` holds an array of bool with exactly one flag for each circle; the count
                // was checked, so the loop can index it up to Count().
                const auto a = Flags(value, w.Count(), "fixed");
                // The response reads it; the pair times do not.
                for (int k = 0, n = w.Count(); k < n; ++k) w.world.At(k).fixed = a.at(k);
            })
        .def_property(
            "active",
            [](const PyWorld& w) {
                w.CheckIdle("reading the states");
                py::array_t<bool> out(w.Count());
                for (int k = 0, n = w.Count(); k < n; ++k) out.mutable_at(k) = w.world.At(k).active;
                return out;
            },
            [](PyWorld& w, py::handle value) {
                w.CheckIdle("writing the states");
                const auto a = Flags(value, w.Count(), "active");
                for (int k = 0, n = w.Count(); k < n; ++k) {
                    Circle& c = w.world.At(k);
                    if (c.active == a.at(k)) continue;
                    c.active = a.at(k);  // an inactive circle is timed as at rest
                    w.world.Changed(k);
                }
            })
        .def(
            "step",
            [](py::object self, double dt) {
                // Takes the Python object and not a PyWorld reference, because the response is to
                // receive this very object as its first argument.
                PyWorld& w = self.cast<PyWorld&>();
                return w.Run(self, 1, dt);
            },
            py::arg("dt") = kFrameTime)
        .def(
            "run",
            [](py::object self, double seconds, double dt) {
                PyWorld& w = self.cast<PyWorld&>();
                StepLength(dt);
                if (!std::isfinite(seconds) || seconds < 0) throw py::value_error("seconds must be finite and not negative");
                // The time is rounded to whole steps, not cut: 1.0 s at 0.3 s gives 3.33 and so 3
                // steps. In the default rounding mode a tie goes to the even number, so 2.5 s at
                // 1.0 s makes 2 steps.
                const double steps = std::nearbyint(seconds / dt);
                // Bounds the value before the cast to an integer, which would be undefined for a
                // number out of range. It also catches a quotient that overflowed to infinity
                // because dt is tiny.
                if (steps > 1e12) throw py::value_error("too many steps: " + std::to_string(steps));
                return w.Run(self, static_cast<std::int64_t>(steps), dt);
            },
            py::arg("seconds"), py::arg("dt") = kFrameTime)
        .def_property_readonly("output", [](const PyWorld& w) { w.CheckIdle("reading the output"); return w.text; })
        .def_property(
            "response", [](const PyWorld& w) { return w.response; },
            [](PyWorld& w, py::object f) {
                // Replacing the callable while it runs is refused. None is accepted and takes the
                // Python response away.
                w.CheckIdle("changing the response");
                if (!f.is_none() && !PyCallable_Check(f.ptr())) throw py::type_error("response: a callable or None expected");
                w.response = f;
            })
        .def_property_readonly("callbacks", [](const PyWorld& w) { return w.callbacks; })
        .def(
            "resolve",
            [](PyWorld& w, int first, int second) {
                // Usable at rest for two circles of choice, and inside a response for the contact
                // being handled: CheckSlot then admits only its two slots, and the test below
                // makes them differ.
                w.CheckSlot(first);
                w.CheckSlot(second);
                if (first == second) throw py::value_error("a circle cannot meet itself");
                ResolveCollision(w.world.At(first), w.world.At(second));
            },
            py::arg("first"), py::arg("second"))
        .def(
            "circle",
            [](const PyWorld& w, int slot) {
                // Allowed inside a response for the two circles in contact, unlike the array
                // properties. The dictionary holds copies, so changing it does not move the
                // circle.
                const Circle& c = w.world.At(w.CheckSlot(slot));
                py::dict d;
                d["position"] = py::make_tuple(c.motion.pos.x, c.motion.pos.y);
                d["velocity"] = py::make_tuple(c.motion.vel.x, c.motion.vel.y);
                d["acceleration"] = py::make_tuple(c.motion.acc.x, c.motion.acc.y);
                d["mass"] = c.mass;
                d["radius"] = c.radius;
                d["fixed"] = c.fixed;
                d["active"] = c.active;
                return d;
            },
            py::arg("slot"))
        .def(
            "set_velocity",
            [](PyWorld& w, int slot, py::handle velocity) {
                // The velocity is checked before the slot, and both before the write. Like
                // "circle", this works from within a response.
                const Vec2 v = Point(velocity, "velocity");
                w.world.At(w.CheckSlot(slot)).SetVelocity(v.x, v.y);
            },
            py::arg("slot"), py::arg("velocity"))
        .def(
            "next_contact",
            [](const PyWorld& w, int slot) -> py::object {
                w.CheckIdle("next_contact");
                w.CheckSlot(slot);
                const ContactAhead next = w.world.arena().table.NextContact(slot);
                // A negative partner means that no contact lies ahead, which Python sees as None;
                // otherwise the tuple is time, then slot.
                if (next.partner < 0) return py::none();
                return py::make_tuple(next.time, next.partner);
            },
            py::arg("slot"))
        .def("state", [](PyWorld& w) { w.CheckIdle("state()"); return w.world.State(); })
        .def("set_state", [](PyWorld& w, const WorldState& s) { w.CheckIdle("set_state()"); w.world.Restore(s); }, py::arg("state"))
        .def("speeds", [](const PyWorld& w) { w.CheckIdle("speeds()"); const auto s = Speeds(w); return py::array_t<double>(s.size(), s.data()); })
        .def("figures", [](const PyWorld& w) { w.CheckIdle("figures()"); return Figures(FiguresOfSpeeds(Speeds(w))); })
        .def(
            "histogram",
            [](const PyWorld& w, int bins, double top) {
                w.CheckIdle("histogram()");
                if (bins < 1) throw py::value_error("bins must be at least 1");
                if (!std::isfinite(top) || !(top > 0)) throw py::value_error("top must be finite and positive");
                const SpeedHistogram h = Histogram(Speeds(w), bins, top);
                // Built without a base object, the array copies the counts; that is needed because
                // h ends with this call.
                return py::make_tuple(py::array_t<int>(h.counts.size(), h.counts.data()), h.above, h.binWidth);
            },
            py::arg("bins"), py::arg("top"))
        .def("energy", [](const PyWorld& w) {
            w.CheckIdle("energy()");
            double sum = 0.0;
            for (int k = 0, n = w.Count(); k < n; ++k) {
                const Circle& c = w.world.At(k);
                // Fixed circles are left out of the sum, while inactive ones are still counted.
                if (!c.fixed) sum += CircleEnergy(c);
            }
            return sum;
        })
        .def("escapes", [](const PyWorld& w) { return EscapeCount(w.world.arena()); });

    m.def(
        "scene",
        [](const std::string& name, py::object balls, py::object radius, std::uint64_t seed, const std::string& engine,
           bool log) { return BuildSceneWorld(SceneOptions(name, balls, radius, py::none(), seed, engine), log); },
        py::arg("name") = "demo", py::arg("balls") = py::none(), py::arg("radius") = py::none(),
        py::arg("seed") = 12345, py::arg("engine") = "fast", py::arg("log") = false, py::return_value_policy::take_ownership);

    m.def(
        "run_scene",
        [](const std::string& name, py::object seconds, py::object balls, py::object radius, std::uint64_t seed,
           const std::string& engine, bool log) {
            const Options options = SceneOptions(name, balls, radius, seconds, seed, engine);
            // The pointer owns the world until release() gives it to Python, so an exception in
            // the run frees it. The log argument covers this run only: the world itself starts
            // with log off.
            auto world = std::make_unique<PyWorld>(true, engine, false);
            if (log) py::module_::import("sys").attr("stdout").attr("flush")();
            Summary summary;
            {
                // Same order as in StepOnce, GIL first and lock second. EngineOutput comes third
                // and so ends first: the output stream is the process's, and another world must
                // not step before it is done.
                py::gil_scoped_release release;
                std::lock_guard<std::mutex> lock(StepLock());
                EngineOutput output(log);
                summary = RunScene(options, world->world.arena());
            }
            // RunScene works on the arena directly, past World's own step counter, so the counter
            // is set from the summary.
            world->world.SetSteps(summary.steps);
            return py::make_tuple(py::cast(world.release(), py::return_value_policy::take_ownership), SummaryDict(summary));
        },
        py::arg("name") = "demo", py::arg("seconds") = py::none(), py::arg("balls") = py::none(),
        py::arg("radius") = py::none(), py::arg("seed") = 12345, py::arg("engine") = "fast", py::arg("log") = false);

    m.def(
        "replay",
        [](const std::string& path, bool log) {
            // Opening the file once beforehand separates the two kinds of failure: a path that
            // cannot be opened becomes an OSError, from which Python picks the subclass that fits
            // errno, while a file that opens but cannot be read as a record becomes a ValueError
            // below.
            if (!std::ifstream(path).good()) {
                PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
                throw py::error_already_set();
            }
            const RecordRead read = ReadRecord(path);
            if (!read.ok) throw py::value_error(read.error);
            // The engine is taken from the record and not from the caller, so the replay uses the
            // one the record names.
            auto world = std::make_unique<PyWorld>(true, NameOf(read.record.options.engine), false);
            if (log) py::module_::import("sys").attr("stdout").attr("flush")();
            Summary summary;
            {
                py::gil_scoped_release release;
                std::lock_guard<std::mutex> lock(StepLock());
                EngineOutput output(log);
                summary = ReplayRecord(read.record, world->world.arena());
            }
            world->world.SetSteps(summary.steps);
            return py::make_tuple(py::cast(world.release(), py::return_value_policy::take_ownership), SummaryDict(summary));
        },
        py::arg("path"), py::arg("log") = false);

    m.def(
        "ks_distance",
        [](py::handle speeds) {
            Doubles s = Column(speeds, -1, "speeds");
            return KsDistance(std::vector<double>(s.data(), s.data() + s.size()));
        },
        py::arg("speeds"));
    m.def(
        "rayleigh_cdf",
        [](py::handle speeds, double meanSquare) {
            // Takes any shape, not only a column, and returns an array of the same shape. Both
            // arrays are in C order, so one flat index serves them: in a (2, 3) array, k = 4 is
            // row 1, column 1 on both sides.
            Doubles s = NumberArray(speeds, "speeds");
            py::array_t<double> out(s.request().shape);
            for (py::ssize_t k = 0; k < s.size(); ++k) out.mutable_data()[k] = RayleighCdf(s.data()[k], meanSquare);
            return out;
        },
        py::arg("speeds"), py::arg("mean_square"));
    m.def(
        "rayleigh_pdf",
        [](py::handle speeds, double meanSquare) {
            // Works element by element as in rayleigh_cdf, so the two results for the same speeds
            // line up.
            Doubles s = NumberArray(speeds, "speeds");
            py::array_t<double> out(s.request().shape);
            for (py::ssize_t k = 0; k < s.size(); ++k) out.mutable_data()[k] = RayleighPdf(s.data()[k], meanSquare);
            return out;
        },
        py::arg("speeds"), py::arg("mean_square"));
}
