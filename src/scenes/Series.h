#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "arena/Arena.h"
#include "scenes/Run.h"

// arena-sim --series FILE: the run's figures as CSV, for plotting elsewhere.
// A header line, then one line at the start and one after every simulated
// second (60 steps); a run that ends between whole seconds gets a last line
// at its end, so that the file always ends on the summary's state. Columns:
//   time         simulated seconds
//   energy       TotalEnergy
//   drift        (E - E_ref) / E_ref, as the summary's energy_drift
//   mean_speed   of the balls the gas figures count (CountsAsGas)
//   ks_distance  KsDistance of their speeds
//   contacts     pairs gathered by Step since the line before
// Numbers are written with the fewest digits that read back to the same
// double; NaN as "nan".
class SeriesWriter {
public:
    SeriesWriter() = default;
    ~SeriesWriter();
    SeriesWriter(const SeriesWriter&) = delete;
    SeriesWriter& operator=(const SeriesWriter&) = delete;

    // Creates or truncates the file and writes the header. False, with one
    // line in `error`, when it cannot.
    bool Open(const std::string& path, std::int64_t totalSteps, std::string& error);

    // Follows the run (see ObserveFn): writes the lines that fall due.
    void Observe(const Arena& arena, const StepReport& report);

    // Flushes and closes. False, with one line in `error`, when any write failed.
    bool Close(std::string& error);

    static const char* Header();

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    std::int64_t totalSteps_ = 0;
    std::int64_t contacts_ = 0;  // since the last line
    int writeError_ = 0;  // errno of the first write that failed, 0 while none has

    void Failed();
};
