/*
 * Gathers the raw numbers behind the demo's figures line and turns them into text. Steps, frames
 * and added balls are noted in one LiveFigures as they happen; reading reduces that state to a
 * FiguresLine without changing it, and the line is then worded and cut into rows. StartFigures has
 * to run first, because drift is measured against the energy it records.
 */
#include "app/Figures.h"

#include <cstdio>
#include <utility>

#include "scenes/Measure.h"

void StartFigures(LiveFigures& figures, const Arena& arena) {
    figures = LiveFigures();
    figures.energyReference = TotalEnergy(arena);
}

void NoteStep(LiveFigures& figures, double seconds, int contacts) {
    // The count before this step picks the slot, so the steps numbered 0 and 60 share slot 0 and
    // the newest replaces the oldest.
    const std::size_t slot = static_cast<std::size_t>(figures.steps % kFigureSteps);
    figures.stepSeconds[slot] = seconds;
    figures.stepContacts[slot] = contacts;
    figures.steps += 1;
}

// Raising the reference along with the total keeps a launch from showing up as drift.
void NoteBallAdded(LiveFigures& figures, const Circle& ball) { figures.energyReference += CircleEnergy(ball); }

void NoteFrame(LiveFigures& figures, double seconds) {
    figures.frameTimes[static_cast<std::size_t>(figures.frames % kFigureFrames)] = seconds;
    figures.frames += 1;
}

FiguresLine ReadFigures(const LiveFigures& figures, const Arena& arena) {
    FiguresLine line;
    line.balls = static_cast<int>(arena.circleCount) - 4;
    line.simulatedSeconds = static_cast<double>(figures.steps) * kFrameTime;
    line.recentSteps = static_cast<int>(figures.steps < kFigureSteps ? figures.steps : kFigureSteps);
    double seconds = 0.0;
    // Until the ring is full, only slots 0 to steps - 1 hold data; the order of the slots does not
    // matter to a sum.
    for (int k = 0; k < line.recentSteps; ++k) {
        seconds += figures.stepSeconds[k];
        line.recentContacts += figures.stepContacts[k];
    }
    line.meanStepSeconds = line.recentSteps > 0 ? seconds / line.recentSteps : 0.0;
    line.energyDrift = EnergyDrift(TotalEnergy(arena), figures.energyReference);
    const std::int64_t frames = figures.frames < kFigureFrames ? figures.frames : kFigureFrames;
    if (frames >= 2) {
        const double last = figures.frameTimes[static_cast<std::size_t>((figures.frames - 1) % kFigureFrames)];
        // The oldest time still held: after 75 frames the newest is in slot 14 and the oldest in
        // slot 15. Those 60 times span 59 intervals, hence frames - 1 below.
        const double first = figures.frameTimes[static_cast<std::size_t>((figures.frames - frames) % kFigureFrames)];
        // Equal times would divide by zero; the rate then stays 0, which FormatFigures shows as
        // "-- fps".
        if (last > first) line.framesPerSecond = static_cast<double>(frames - 1) / (last - first);
    }
    return line;
}

std::string FormatFigures(const FiguresLine& line, bool paused) {
    char step[32] = "Step -- ms";
    if (line.recentSteps > 0) std::snprintf(step, sizeof step, "Step %.2f ms", line.meanStepSeconds * 1e3);
    char fps[32] = "-- fps";
    if (line.framesPerSecond > 0) std::snprintf(fps, sizeof fps, "%.1f fps", line.framesPerSecond);
    std::string hidden;
    const std::pair<bool, const char*> parts[] = {{line.shown.velocities, "velocities"},
                                                  {line.shown.accelerations, "accelerations"},
                                                  {line.shown.labels, "numbers"}};
    for (const auto& part : parts) {
        if (part.first) continue;
        hidden += hidden.empty() ? "   hidden: " : ", ";
        hidden += part.second;
    }
    char text[160];
    std::snprintf(text, sizeof text, "%d balls   t %.2f s   %s   %d contacts/s   drift %.2e   %s", line.balls,
                  line.simulatedSeconds, step, line.recentContacts, line.energyDrift, fps);
    return text + hidden + (paused ? "   paused" : "");
}

std::vector<std::string> FitFigures(const std::string& text, float width,
                                    const std::function<float(const std::string&)>& measure) {
    const std::string gap = "   ";
    std::vector<std::string> rows;
    std::size_t start = 0;
    // The last figure sets start past the end, which stops the loop; empty text still yields one
    // empty row.
    while (start <= text.size()) {
        std::size_t end = text.find(gap, start);
        if (end == std::string::npos) end = text.size();
        const std::string figure = text.substr(start, end - start);
        if (!rows.empty() && measure(rows.back() + gap + figure) <= width) {
            rows.back() += gap + figure;
        } else {
            rows.push_back(figure);
        }
        start = end + gap.size();
    }
    return rows;
}
