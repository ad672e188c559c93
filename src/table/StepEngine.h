#pragma once

// Which algorithm Step runs. Both give the same results to the bit: the same
// contact lines, the same pairs handed to the hook in the same order, the same
// positions and velocities, the same result. The literal one runs the
// algorithm step by step as it is defined; the fast one is tested against it.
//
// What differs is the bookkeeping. The literal engine recomputes every dirty
// entry and shifts every entry's time in every pass. The fast one recomputes
// only the pairs of changed slots and keeps the times of the pairs with a
// contact ahead beside ctable (faststep/FastStep.h), so ctable's `time`
// fields are not kept up to date by it:
// - an entry Step gathers holds its exact time, as the literal engine's would,
//   and a NaN time stands in ctable as it would there;
// - every other entry holds a negative time (-1 mostly), also when its pair
//   has a contact ahead: SyncTimes writes those in, exact;
// - a negative time is not always the very value the literal engine would
//   hold: nothing reads it beyond "no contact ahead".
// `dirty` flags and `anyDirty` between Steps are as the literal engine leaves
// them. The fast engine reads ctable whole when it starts, after Reset and
// after a literal Step, and otherwise learns of changes only through
// MarkSlotDirty (the setters, OnCircleChanged, AddCircle): a time or flag
// edited directly in ctable between Steps is seen by the literal engine only.
//
// The event engine (eventstep/EventStep.h) does the same physics with local
// times, one event per circle and a grid of cells: the same time-of-contact
// function, response and contact lines, with positions rounded along another
// path, so its results agree with the others' to rounding, not to the bit.
// Under it the table keeps no entry per pair: ctable stays empty, and is made
// afresh, every pair dirty, when another engine next steps.
enum class StepEngine { Fast, Literal, Event };

// The engines by the names the command lines, records and bindings use, in
// the order they are listed to users.
struct StepEngineName {
    StepEngine engine;
    const char* name;
};
inline constexpr StepEngineName kStepEngineNames[] = {
    {StepEngine::Fast, "fast"}, {StepEngine::Literal, "literal"}, {StepEngine::Event, "event"}};

inline const char* NameOf(StepEngine engine) {
    for (const StepEngineName& e : kStepEngineNames)
        if (e.engine == engine) return e.name;
    return "?";
}

// False, leaving `engine` as it was, for a name that is none of them.
inline bool EngineNamed(const char* name, StepEngine& engine) {
    for (const StepEngineName& e : kStepEngineNames) {
        const char* a = e.name;
        const char* b = name;
        while (*a != '\0' && *a == *b) ++a, ++b;
        if (*a == *b) {
            engine = e.engine;
            return true;
        }
    }
    return false;
}
