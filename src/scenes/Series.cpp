/*
 * Turns the observer calls of a run into CSV lines. Open must come first, with the run's total
 * steps, since Observe uses that total to recognise the last line. A write error does not stop the
 * run: the first one is kept and Close reports it.
 */
#include "scenes/Series.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "scenes/Measure.h"
#include "scenes/Physics.h"

namespace {

constexpr std::int64_t kStepsPerLine = 60;  // one simulated second

// Shortest text that reads back to the same double.
std::string Exact(double value) {
    // The longest shortest-form double takes 24 characters, so 32 suffice. to_chars adds no
    // terminating null, hence the string is built from the end pointer.
    char buffer[32];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

SeriesWriter::~SeriesWriter() {
    if (file_ != nullptr) std::fclose(file_);
}

const char* SeriesWriter::Header() { return "time,energy,drift,mean_speed,ks_distance,contacts"; }

bool SeriesWriter::Open(const std::string& path, std::int64_t totalSteps, std::string& error) {
    path_ = path;
    totalSteps_ = totalSteps;
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr) {
        error = "cannot open the series file '" + path + "' for writing: " + std::strerror(errno);
        return false;
    }
    if (std::fprintf(file_, "%s\n", Header()) < 0) Failed();
    return true;
}

void SeriesWriter::Observe(const Arena& arena, const StepReport& report) {
    // Added before the due test, so steps without a line still count towards the next one.
    contacts_ += report.contacts;
    // A run of 150 steps gets lines at 0, 60, 120 and 150; one of 120 steps gets a single line at
    // 120.
    const bool due = report.steps % kStepsPerLine == 0 || report.steps == totalSteps_;
    if (!due || file_ == nullptr) return;
    const GasFigures gas = ReadGasFigures(arena);
    const double time = static_cast<double>(report.steps) * kFrameTime;
    const double drift = EnergyDrift(report.energy, report.energyReference);
    const std::string line = Exact(time) + "," + Exact(report.energy) + "," + Exact(drift) + "," +
                             Exact(gas.meanSpeed) + "," + Exact(gas.ksDistance) + "," + std::to_string(contacts_) +
                             "\n";
    if (std::fputs(line.c_str(), file_) < 0) Failed();
    contacts_ = 0;
}

bool SeriesWriter::Close(std::string& error) {
    if (file_ == nullptr) return true;
    // Buffered lines may reach the disk only here, so a full disk can first show up in fclose.
    if (std::fclose(file_) != 0) Failed();
    file_ = nullptr;
    if (writeError_ == 0) return true;
    error = "writing the series file '" + path_ + "' failed: " + std::strerror(writeError_);
    return false;
}

void SeriesWriter::Failed() {
    // The first failure is the one worth reporting.
    if (writeError_ == 0) writeError_ = errno != 0 ? errno : EIO;
}
