#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "scenes/Options.h"

// A record of a demo run: the scene options it started with, then every
// input that changed the world or the picture, each with the number of world
// steps taken before it. Inputs happen between steps, so that count places
// each one exactly, whatever the frame timing was. Written as JSON lines, one
// flushed per input; read line by line, each line checked as it comes, and
// refused at the first bad one, all before a replay takes its first step.

enum class InputKind { Click, Key, End };

struct RecordedInput {
    std::int64_t step = 0;      // world steps taken before the input
    InputKind kind = InputKind::End;
    unsigned button = 0;        // Click: 1 (left, radius 50) or 2 (right, radius 10)
    std::int32_t x = 0;         // Click: the pointer position the ball flies towards
    std::int32_t y = 0;
    char key = 0;               // Key: its letter, a row of kRecordedKeys
};

constexpr int kRecordVersion = 1;
// arena-sim's longest run, 100000 simulated seconds.
constexpr std::int64_t kMaxRecordSteps = 6000000;
// What a pointer can report: X's signed 16-bit coordinates. A click made while
// a drag holds the pointer outside the window aims outside it.
constexpr std::int32_t kMinPointer = -32768;
constexpr std::int32_t kMaxPointer = 32767;

struct Record {
    Options options;                    // the scene the run started with
    std::vector<RecordedInput> inputs;  // in the order they came; the end line is not one
    bool ended = false;                 // the run ended normally and wrote its end line
    // Steps the run took: the end line's count, or, for a run cut short, the
    // count after its last input.
    std::int64_t steps = 0;
};

// The first line, and the line of one input; without the line break.
std::string RecordHeader(const Options& options);
std::string RecordLine(const RecordedInput& input);

struct RecordRead {
    bool ok = false;
    std::string error;  // one line, naming the line of the record at fault
    Record record;
};

// The whole text of a record, every line ended by a line break.
RecordRead ParseRecord(const std::string& text);
// Reads a file; the error begins with its name.
RecordRead ReadRecord(const std::string& path);

// Writes a record as the run goes, each line flushed as soon as it is written
// so that a run that crashes or is killed keeps what it recorded.
class RecordWriter {
public:
    RecordWriter() = default;
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    // Creates or empties the file and writes the header; false, with the
    // reason in Error(), when it cannot.
    bool Open(const std::string& path, const Options& options);
    // False when this line, or an earlier one, could not be written.
    bool Write(const RecordedInput& input);
    const std::string& Error() const { return error_; }

private:
    bool WriteLine(const std::string& line);

    std::FILE* file_ = nullptr;
    std::string path_;
    std::string error_;
};
