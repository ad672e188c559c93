// The demo's records: ParseRecord on random text.
//
// Input: the text of a record file.
//
// Checks: ParseRecord returns, with either one error line or a record a
// replay can play: options a run can start with, inputs in range at steps
// that never go back, and a count of steps no smaller than the last input's.
// Written out again and read back, an accepted record is the same record,
// and its text is then a fixed point.

#include <cstdint>
#include <string>

#include "CheckOptions.h"
#include "scenes/Record.h"
#include "scenes/RecordedKeys.h"

namespace {

std::string Written(const Record& record) {
    std::string text = RecordHeader(record.options) + "\n";
    for (const RecordedInput& input : record.inputs) text += RecordLine(input) + "\n";
    if (record.ended) {
        RecordedInput end;
        end.step = record.steps;
        text += RecordLine(end) + "\n";
    }
    return text;
}

void CheckInputs(const Record& record) {
    std::int64_t step = 0;
    for (const RecordedInput& input : record.inputs) {
        FUZZ_CHECK(input.step >= step && input.step <= kMaxRecordSteps, "step %lld after %lld",
                   static_cast<long long>(input.step), static_cast<long long>(step));
        step = input.step;
        switch (input.kind) {
            case InputKind::Click:
                FUZZ_CHECK(input.button == 1 || input.button == 2, "button %u", input.button);
                FUZZ_CHECK(input.x >= kMinPointer && input.x <= kMaxPointer && input.y >= kMinPointer &&
                               input.y <= kMaxPointer,
                           "pointer (%d, %d)", input.x, input.y);
                break;
            case InputKind::Key:
                FUZZ_CHECK(FindRecordedKey(input.key) != nullptr, "key %d", input.key);
                break;
            case InputKind::End:
                FUZZ_CHECK(false, "an end line among the inputs");
                break;
        }
    }
    FUZZ_CHECK(record.steps >= step && record.steps <= kMaxRecordSteps, "%lld steps after an input at step %lld",
               static_cast<long long>(record.steps), static_cast<long long>(step));
}

bool SameInput(const RecordedInput& a, const RecordedInput& b) {
    return a.step == b.step && a.kind == b.kind && a.button == b.button && a.x == b.x && a.y == b.y &&
           a.key == b.key;
}

void CheckRoundTrip(const Record& record) {
    const std::string text = Written(record);
    const RecordRead again = ParseRecord(text);
    FUZZ_CHECK(again.ok, "its own writing is refused: %s\n%s", again.error.c_str(), text.c_str());
    const Record& back = again.record;
    FUZZ_CHECK(back.ended == record.ended && back.inputs.size() == record.inputs.size(), "read back differs:\n%s",
               text.c_str());
    // A run cut short counts the steps to its last input; an ended one, its end line's.
    FUZZ_CHECK(back.steps == record.steps || !record.ended, "steps %lld read back as %lld",
               static_cast<long long>(record.steps), static_cast<long long>(back.steps));
    for (std::size_t k = 0; k < record.inputs.size(); ++k) {
        FUZZ_CHECK(SameInput(back.inputs[k], record.inputs[k]), "input %zu read back differs:\n%s", k, text.c_str());
    }
    FUZZ_CHECK(Written(back) == text, "writing is not a fixed point:\n%s", text.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const RecordRead read = ParseRecord(std::string(reinterpret_cast<const char*>(data), size));
    if (!read.ok) {
        CheckErrorLine(read.error);
        return 0;
    }
    FUZZ_CHECK(read.error.empty(), "a record and an error: %s", read.error.c_str());
    CheckOptions(read.record.options);
    CheckInputs(read.record);
    CheckRoundTrip(read.record);
    return 0;
}
