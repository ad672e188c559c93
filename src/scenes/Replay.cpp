/*
 * Feeds a record's clicks back into RunScene through its inputs callback, so a replay takes the
 * same stepping loop as other scenes.
 */
#include "scenes/Replay.h"

#include <cstddef>

bool ReplayClick(Arena& arena, const RecordedInput& click) {
    arena.mouseX = click.x;
    arena.mouseY = click.y;
    return AddBall(arena, click.button == 1 ? 50.0 : 10.0);
}

Summary ReplayRecord(const Record& record, Arena& arena, const ProgressFn& progress, const ObserveFn& observe) {
    Options options = record.options;
    options.steps = record.steps;
    options.seconds = static_cast<double>(record.steps) * kFrameTime;
    std::size_t next = 0;
    const auto inputs = [&record, &next](Arena& world, std::int64_t step) {
        // The cursor moves only on an exact step match, so inputs must come in non-descending step
        // order.
        for (; next < record.inputs.size() && record.inputs[next].step == step; ++next) {
            if (record.inputs[next].kind == InputKind::Click) ReplayClick(world, record.inputs[next]);
        }
    };
    return RunScene(options, arena, progress, observe, inputs);
}
