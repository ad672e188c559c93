/*
 * Writes and reads the record of a run: a JSON header line with the scene's options, then one JSON
 * line per click or key, and an end line that may be absent. RecordWriter appends the lines that
 * RecordHeader and RecordLine build. ReadRecord and ParseRecord feed text to a RecordParser, which
 * has ParseOptions judge the header and checks later lines against a running step count and pause
 * state. The first refused line stops the parser, and its numbered message becomes the result's
 * error. As in the option checks, an empty string means that nothing is wrong.
 */
#include "scenes/Record.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include <nlohmann/json.hpp>

#include "scenes/OneLine.h"
#include "scenes/RecordedKeys.h"

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Written by RecordHeader and demanded by ParseHeader as the mark of a record.
const char* const kFormat = "arena-demo";

// A value from the file, as JSON (which escapes control characters but DEL),
// cut short at a character boundary when long.
std::string Excerpt(const Json& value) {
    std::string text = value.dump();
    constexpr std::size_t kLongest = 40;
    if (text.size() <= kLongest) return OneLine(text);
    // In UTF-8 the bytes after a character's first have the form 10xxxxxx. If byte 40 is one of
    // those, the cut moves back to the character's first byte, so that no half character is
    // printed.
    std::size_t cut = kLongest;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return OneLine(text.substr(0, cut)) + "...";
}

std::string Quoted(const char* name) { return std::string("'") + name + "'"; }

std::string LetterList() {
    std::string list;
    const std::size_t n = std::size(kRecordedKeys);
    for (std::size_t k = 0; k < n; ++k) {
        if (k > 0) list += k + 1 == n ? " or " : ", ";
        list += kRecordedKeys[k].letter;
    }
    return list;
}

// Every field of the list present, and no other.
std::string CheckFields(const Json& object, std::initializer_list<const char*> fields) {
    // Unexpected fields are reported before absent ones. The callers rely on the second loop: they
    // index the object with [] afterwards, which on a const nlohmann object requires the key to
    // exist.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const bool known = std::any_of(fields.begin(), fields.end(),
                                       [&](const char* name) { return it.key() == name; });
        if (!known) return "unexpected field " + Excerpt(Json(it.key()));
    }
    for (const char* name : fields) {
        if (!object.contains(name)) return "no " + Quoted(name);
    }
    return "";
}

std::string WholeNumber(const Json& object, const char* name, std::int64_t lowest, std::int64_t highest,
                        std::int64_t& out) {
    const Json& value = object.at(name);
    // The JSON type decides, not the value: 3 passes, while 3.0 is a floating-point number and is
    // refused.
    if (!value.is_number_integer()) return Quoted(name) + " must be a whole number, got " + Excerpt(value);
    // The parser stores non-negative integers as unsigned, and they are compared as such, since
    // 18446744073709551615 read as signed would become -1. That branch does not look at `lowest`,
    // so callers must pass a `lowest` of 0 or less and a `highest` that is not negative.
    const bool inRange = value.is_number_unsigned()
                             ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(highest)
                             : value.get<std::int64_t>() >= lowest && value.get<std::int64_t>() <= highest;
    if (!inRange) {
        return Quoted(name) + " must be from " + std::to_string(lowest) + " to " + std::to_string(highest) +
               ", got " + Excerpt(value);
    }
    // `out` is written on success alone; after a refusal it keeps the caller's value.
    out = value.get<std::int64_t>();
    return "";
}

// The header's scene fields become the command line that would have started
// the run, so that the demo's own checks judge them.
std::string ParseHeader(const Json& header, Options& options) {
    // The order matters: contains() guards the [] after it, which must not be used on an absent
    // key of a const object.
    if (!header.is_object() || !header.contains("record") || header["record"] != kFormat) {
        return "not a record of arena-demo: the first line lacks \"record\":\"arena-demo\"";
    }
    if (!header.contains("version")) return "no 'version'";
    const Json& version = header["version"];
    // nlohmann compares numbers across types, so without the integer test a version written with a
    // decimal point would pass as equal.
    if (!version.is_number_integer() || version != kRecordVersion) {
        return "record version " + Excerpt(version) + " is not known (this program reads version " +
               std::to_string(kRecordVersion) + ")";
    }
    if (!header.contains("scene") || !header["scene"].is_string()) return "'scene' must be a scene's name";
    const std::string scene = header["scene"].get<std::string>();
    // The field list depends on the scene: a radius in a clicks record is an unexpected field. A
    // name that is no scene falls to the demo's list, and ParseOptions refuses it later if the
    // fields fit.
    const std::string problem =
        scene == "gas"      ? CheckFields(header, {"record", "version", "scene", "balls", "radius", "seed", "engine", "stats"})
        : scene == "clicks" ? CheckFields(header, {"record", "version", "scene", "balls", "seed", "engine", "stats"})
                            : CheckFields(header, {"record", "version", "scene", "seed", "engine", "stats"});
    if (!problem.empty()) return problem;

    std::vector<std::string> args = {"--scene", scene};
    if (header.contains("balls")) {
        // The type alone is tested here; whether the count suits the scene and radius is left to
        // ParseOptions.
        if (!header["balls"].is_number_integer()) return "'balls' must be a whole number, got " + Excerpt(header["balls"]);
        args.insert(args.end(), {"--balls", header["balls"].dump()});
    }
    if (header.contains("radius")) {
        const Json& radius = header["radius"];
        if (!radius.is_number()) return "'radius' must be a number, got " + Excerpt(radius);
        // 17 significant digits with sign, point and exponent take at most 24 characters, so 32
        // bytes hold any finite double.
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", radius.get<double>());  // reads back to the same double
        args.insert(args.end(), {"--radius", text});
    }
    // The digits are passed on as text, so a seed above the signed 64-bit range keeps its exact
    // value.
    if (!header["seed"].is_number_unsigned()) return "'seed' must be a whole number from 0, got " + Excerpt(header["seed"]);
    args.insert(args.end(), {"--seed", header["seed"].dump()});
    if (!header["engine"].is_string()) return "'engine' must be a name, got " + Excerpt(header["engine"]);
    args.insert(args.end(), {"--engine", header["engine"].get<std::string>()});
    if (!header["stats"].is_boolean()) return "'stats' must be true or false, got " + Excerpt(header["stats"]);
    // --stats is a flag without a value, so false is expressed by leaving it out.
    if (header["stats"].get<bool>()) args.push_back("--stats");

    // Checked as arena-demo's arguments whichever program replays the record, so the demo window's
    // ball limit applies in arena-sim too.
    const ParseResult parsed = ParseOptions(args, Program::ArenaDemo);
    if (!parsed.ok) return "the scene options: " + parsed.error;
    options = parsed.options;
    return "";
}

// Where the recorded run stands after the lines read so far.
struct RunSoFar {
    // The step at which the run stands: a later line may not name a lower one.
    std::int64_t steps = 0;
    bool paused = false;
};

// ParseInput has run CheckFields already, so button, x and y are known to be present, though not
// yet of the right type.
std::string ParseClick(const Json& line, RecordedInput& input) {
    const Json& button = line["button"];
    if (button == "left") {
        input.button = 1;
    } else if (button == "right") {
        input.button = 2;
    } else {
        return "unknown button " + Excerpt(button) + " (left or right)";
    }
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::string problem = WholeNumber(line, "x", kMinPointer, kMaxPointer, x);
    if (problem.empty()) problem = WholeNumber(line, "y", kMinPointer, kMaxPointer, y);
    input.x = static_cast<std::int32_t>(x);
    input.y = static_cast<std::int32_t>(y);
    return problem;
}

std::string ParseKey(const Json& line, RunSoFar& run, RecordedInput& input) {
    const Json& key = line["key"];
    const RecordedKey* row = nullptr;
    // The size test guards the [0] and refuses "" and "PP"; a key that is not a string leaves
    // `row` null as well.
    if (key.is_string() && key.get<std::string>().size() == 1) row = FindRecordedKey(key.get<std::string>()[0]);
    if (row == nullptr) return "unknown key " + Excerpt(key) + " (" + LetterList() + ")";
    input.key = row->letter;
    switch (row->role) {
        case KeyRole::Picture:
            break;
        case KeyRole::Pause:
            // One key both pauses and resumes, so the state follows from the number of P lines so
            // far.
            run.paused = !run.paused;
            break;
        case KeyRole::StepOnce:
            // N moves the run itself, which the next line must reflect: after P at step 100 and N
            // at step 100 the run stands at 101, still paused, and the next line must say 101.
            if (!run.paused) return "N while the run is not paused, where it does nothing and is never recorded";
            // The step field was held to the same limit, but N adds one to it, so the bound is
            // tested again here.
            if (run.steps == kMaxRecordSteps) return "N beyond step " + std::to_string(kMaxRecordSteps);
            run.steps += 1;
            break;
    }
    return "";
}

// One line after the header, checked against the run as the lines before left it.
std::string ParseInput(const Json& line, RunSoFar& run, RecordedInput& input) {
    if (!line.is_object()) return "not a JSON object";
    if (!line.contains("event")) return "no 'event'";
    const Json& event = line["event"];
    std::string problem;
    // A value that is not a string equals none of these words and ends up as an unknown event, so
    // no type test is needed.
    if (event == "click") {
        input.kind = InputKind::Click;
        problem = CheckFields(line, {"step", "event", "button", "x", "y"});
    } else if (event == "key") {
        input.kind = InputKind::Key;
        problem = CheckFields(line, {"step", "event", "key"});
    } else if (event == "end") {
        input.kind = InputKind::End;
        problem = CheckFields(line, {"step", "event"});
    } else {
        return "unknown event " + Excerpt(event) + " (click, key or end)";
    }
    if (problem.empty()) problem = WholeNumber(line, "step", 0, kMaxRecordSteps, input.step);
    if (!problem.empty()) return problem;

    // An equal step is fine, since several inputs can fall between two steps; only going back is
    // refused.
    if (input.step < run.steps) {
        return "step " + std::to_string(input.step) + " goes back: the line before left the run at step " +
               std::to_string(run.steps);
    }
    if (run.paused && input.step != run.steps) {
        return "step " + std::to_string(input.step) + " while the run is paused at step " + std::to_string(run.steps) +
               ": only N moves a paused run";
    }
    // Must come before ParseKey, which adds the step of an N to this count.
    run.steps = input.step;
    switch (input.kind) {
        case InputKind::Click: return ParseClick(line, input);
        case InputKind::Key: return ParseKey(line, run, input);
        case InputKind::End: return "";
    }
    return "";
}

// No line of a record nests; the messages print values by a recursive dump,
// so a line nested thousands deep would overflow the stack.
constexpr int kDeepest = 16;
// The longest line written is under 200 bytes.
constexpr std::size_t kLongestLine = 4096;

// The deepest nesting of arrays and objects in a line, counted outside strings.
int NestingDepth(const std::string& line) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (std::size_t k = 0; k < line.size(); ++k) {
        const char c = line[k];
        if (inString) {
            // A backslash takes the next character with it, so that \" does not end the string.
            // Brackets inside strings are not counted: {"a":"[["} has depth 1.
            if (c == '\\') {
                ++k;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// The JSON of one line, or why it has none.
std::string ReadJson(const std::string& line, Json& json) {
    if (line.empty()) return "empty";
    // Comes before the parse, so that a deeply nested line does not become a value that a message
    // could then dump.
    if (NestingDepth(line) > kDeepest) return "nested deeper than " + std::to_string(kDeepest) + " levels";
    // With the last argument false, nlohmann does not throw on bad JSON but returns a discarded
    // value, which is tested next.
    json = Json::parse(line, nullptr, false);
    if (json.is_discarded()) return "does not parse as JSON";
    return "";
}

std::string AtLine(std::size_t number, const std::string& problem) {
    return "line " + std::to_string(number) + ": " + problem;
}

// Reads a record's text piece by piece, line by line, and stops at the
// first line it refuses.
class RecordParser {
public:
    // False once a line is refused: the rest need not be read.
    bool Feed(const char* data, std::size_t size) {
        // Lines need not match the pieces: what has no line break yet waits in pending_, so
        // `{"step":` and `5}` with its break are taken as one line, even from two calls.
        const char* const end = data + size;
        while (data < end && result_.error.empty()) {
            const char* const lineEnd = static_cast<const char*>(std::memchr(data, '\n', static_cast<std::size_t>(end - data)));
            const char* const stop = lineEnd != nullptr ? lineEnd : end;
            pending_.append(data, stop);
            data = stop;
            // Tested with or without a line break, so input that has none is refused instead of
            // gathering in pending_. The line is not counted yet, hence lines_ + 1.
            if (pending_.size() > kLongestLine) {
                Refuse(lines_ + 1, "longer than " + std::to_string(kLongestLine) + " bytes");
            } else if (lineEnd != nullptr) {
                // Counted before Take, which knows the header by lines_ == 1 and uses the count in
                // its messages.
                lines_ += 1;
                Take(pending_);
                pending_.clear();
                data = lineEnd + 1;
            }
        }
        return result_.error.empty();
    }

    // The text has ended.
    RecordRead End() {
        if (result_.error.empty()) {
            // Text left in pending_ had no line break and is refused even if it would parse, since
            // the writer ends each line with one. A header alone is a valid record of 0 steps.
            if (lines_ == 0 && pending_.empty()) {
                result_.error = "empty: no header line";
            } else if (!pending_.empty()) {
                Refuse(lines_ + 1, "cut short: no line break at its end");
            } else {
                // The step of the last line, plus one if that line was an N. `ok` is set nowhere
                // else in the parser.
                result_.record.steps = run_.steps;
                result_.ok = true;
            }
        }
        return result_;
    }

private:
    void Take(const std::string& line) {
        Record& record = result_.record;
        Json json;
        std::string problem = ReadJson(line, json);
        if (!problem.empty()) {
            // refused as it stands
        } else if (lines_ == 1) {
            problem = ParseHeader(json, record.options);
        } else if (record.ended) {
            problem = "comes after the end line";
        } else {
            RecordedInput input;
            problem = ParseInput(json, run_, input);
            // The end line is not stored as an input: it sets `ended` and, through ParseInput, the
            // final step. Another line after it is refused.
            if (problem.empty() && input.kind == InputKind::End) record.ended = true;
            if (problem.empty() && input.kind != InputKind::End) record.inputs.push_back(input);
        }
        if (!problem.empty()) Refuse(lines_, problem);
    }

    // A non-empty error is also the parser's stop mark, which Feed and End test.
    void Refuse(std::size_t line, const std::string& problem) { result_.error = AtLine(line, problem); }

    RecordRead result_;
    RunSoFar run_;
    std::size_t lines_ = 0;  // whole lines taken
    std::string pending_;    // the line being read
};

}  // namespace

std::string RecordHeader(const Options& options) {
    // The ordered type keeps the fields in the order they are set; plain nlohmann::json would sort
    // them by name.
    OrderedJson header;
    header["record"] = kFormat;
    header["version"] = kRecordVersion;
    header["scene"] = SceneName(options.scene);
    // The fields written for a scene must match ParseHeader's list for it exactly, since an extra
    // or absent one is refused on reading.
    if (options.scene != Scene::Demo) header["balls"] = options.balls;
    if (options.scene == Scene::Gas) header["radius"] = options.radius;
    header["seed"] = options.seed;
    header["engine"] = NameOf(options.engine);
    header["stats"] = options.stats;
    return header.dump();
}

std::string RecordLine(const RecordedInput& input) {
    OrderedJson line;
    line["step"] = input.step;
    switch (input.kind) {
        case InputKind::Click:
            line["event"] = "click";
            // Button 1 is left and all others are written as right; ParseClick maps the words back
            // to 1 and 2.
            line["button"] = input.button == 1 ? "left" : "right";
            line["x"] = input.x;
            line["y"] = input.y;
            break;
        case InputKind::Key:
            line["event"] = "key";
            // Made a string first, because nlohmann would store a bare char as a number, which
            // ParseKey refuses.
            line["key"] = std::string(1, input.key);
            break;
        case InputKind::End:
            line["event"] = "end";
            break;
    }
    return line.dump();
}

RecordRead ParseRecord(const std::string& text) {
    RecordParser parser;
    // The returned flag can be dropped here, as End reports the refusal that Feed has stored.
    parser.Feed(text.data(), text.size());
    return parser.End();
}

RecordRead ReadRecord(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        RecordRead result;
        result.error = OneLine(path + ": cannot open: " + std::strerror(errno));
        return result;
    }
    // Checked as it is read, so that a file that is no record (a large one,
    // a device) is refused at its first bad line rather than read whole.
    RecordParser parser;
    char buffer[1 << 16];
    std::size_t n = 0;
    bool going = true;
    while (going && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0) going = parser.Feed(buffer, n);
    // A read error counts only if no line was refused before it; otherwise the parser's own
    // message is reported.
    const bool failed = going && std::ferror(file) != 0;
    // Saved before fclose, which may change errno.
    const int error = errno;
    std::fclose(file);
    RecordRead result;
    if (failed) {
        result.error = OneLine(path + ": cannot read: " + std::strerror(error));
        return result;
    }
    result = parser.End();
    if (!result.ok) result.error = OneLine(path + ": " + result.error);
    return result;
}

RecordWriter::~RecordWriter() {
    if (file_ != nullptr) std::fclose(file_);
}

bool RecordWriter::Open(const std::string& path, const Options& options) {
    path_ = path;
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr) {
        error_ = OneLine(path + ": cannot write the record: " + std::strerror(errno));
        return false;
    }
    // The header goes out at once, so success means that the file is open and its first line
    // written.
    return WriteLine(RecordHeader(options));
}

bool RecordWriter::Write(const RecordedInput& input) { return WriteLine(RecordLine(input)); }

bool RecordWriter::WriteLine(const std::string& line) {
    // The first failure sticks: after it nothing more is written, so no later line can follow a
    // gap in the record.
    if (file_ == nullptr || !error_.empty()) return false;
    // Flushed after each line, so that a run that breaks off leaves its inputs in the file, and a
    // write error shows at the line it concerns instead of when the buffer fills.
    if (std::fputs((line + "\n").c_str(), file_) < 0 || std::fflush(file_) != 0) {
        error_ = OneLine(path_ + ": cannot write the record: " + std::strerror(errno));
        return false;
    }
    return true;
}
