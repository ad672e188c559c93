// Records of demo runs: the line format read back, the checks that refuse a
// bad record before any step, the command line around them, and the headless
// replay's placing of inputs between steps.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SameBits.h"
#include "arena/Arena.h"
#include "scenes/Options.h"
#include "scenes/Record.h"
#include "scenes/RecordedKeys.h"
#include "scenes/Replay.h"
#include "scenes/Run.h"
#include "scenes/Scenes.h"

namespace {

// Builds a click by hand. The key field keeps its default, which matters when whole inputs are
// compared field by field after a round trip. In the replay tests below, button 2 gives a ball of
// radius 10 and button 1 one of radius 50.
RecordedInput Click(std::int64_t step, unsigned button, std::int32_t x, std::int32_t y) {
    RecordedInput input;
    input.step = step;
    input.kind = InputKind::Click;
    input.button = button;
    input.x = x;
    input.y = y;
    return input;
}

// The letter goes in as the upper-case form the record uses; a lower-case one is refused when read
// back. Button and pointer keep their defaults.
RecordedInput Key(std::int64_t step, char letter) {
    RecordedInput input;
    input.step = step;
    input.kind = InputKind::Key;
    input.key = letter;
    return input;
}

// Sets no kind: it relies on a fresh RecordedInput being an end event, so a changed default for
// that field would break each test that ends a record with this.
RecordedInput End(std::int64_t step) {
    RecordedInput input;
    input.step = step;
    return input;
}

// Joins header and inputs into the text of a record file. The newline after each line is part of
// the format, since a last line without one is refused as cut short. No end line is added unless
// the caller passes one in the inputs.
std::string Text(const Options& options, const std::vector<RecordedInput>& inputs) {
    std::string text = RecordHeader(options) + "\n";
    for (const RecordedInput& input : inputs) text += RecordLine(input) + "\n";
    return text;
}

// Holds no newline, so that the bare string can serve as the header that was cut short; the tests
// that need a valid header line append one.
const char* const kDemoHeader = R"({"record":"arena-demo","version":1,"scene":"demo","seed":12345,"engine":"fast","stats":false})";

// ---- The format read back -------------------------------------------------

// Values at the edges of what each field holds: a seed beyond a double's
// 53 bits, a radius with no short decimal form, pointers at both ends of
// their range, every recorded key.
TEST(RecordFormat, WhatIsWrittenReadsBackTheSame) {
    // The gas scene is used because its header carries both balls and radius; in a demo header a
    // balls field is refused as unexpected.
    Options options;
    options.scene = Scene::Gas;
    options.balls = 137;
    options.radius = 7.3;
    options.seed = 18446744073709551615ULL;
    options.engine = StepEngine::Literal;
    options.stats = true;

    // The steps have to follow the pause rules or the record is refused. P at step 3 pauses the
    // run, N at 3 moves it on to step 4, N at 4 to step 5, so the last click must stand at 5.
    std::vector<RecordedInput> inputs = {Click(0, 1, kMinPointer, kMaxPointer), Click(3, 2, kMaxPointer, kMinPointer),
                                         Key(3, 'P'), Key(3, 'N'), Key(4, 'N'), Click(5, 1, 512, 384)};
    // Adds the keys whose role is Picture without listing them here, so a newly added one is
    // covered too. They carry step 5 because the run is still paused there.
    for (const RecordedKey& key : kRecordedKeys) {
        if (key.role == KeyRole::Picture) inputs.push_back(Key(5, key.letter));
    }
    // This second P lets the run go on. Without it the click at step 5000000 would be refused as a
    // step taken while the run is paused at step 5.
    inputs.push_back(Key(5, 'P'));
    inputs.push_back(Click(5000000, 2, 0, 767));

    // The end line is appended apart from the inputs because the reader does not put it among
    // record.inputs: it shows up as ended and steps instead. 6000000 is the highest step a record
    // may hold; 6000001 is refused.
    const RecordRead read = ParseRecord(Text(options, inputs) + RecordLine(End(6000000)) + "\n");
    ASSERT_TRUE(read.ok) << read.error;
    const Record& record = read.record;
    EXPECT_EQ(record.options.scene, Scene::Gas);
    EXPECT_EQ(record.options.balls, 137);
    // 7.3 has no exact binary form, so the header must be written with enough digits to give back
    // the very same double; a rounded print would fail here.
    EXPECT_TRUE(SameBits(record.options.radius, 7.3));
    EXPECT_EQ(record.options.seed, 18446744073709551615ULL);
    EXPECT_EQ(record.options.engine, StepEngine::Literal);
    EXPECT_TRUE(record.options.stats);
    // Stops the test on a wrong count, since the loop below indexes the read inputs by the
    // positions of the written ones.
    ASSERT_EQ(record.inputs.size(), inputs.size());
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        SCOPED_TRACE(RecordLine(inputs[k]));
        EXPECT_EQ(record.inputs[k].step, inputs[k].step);
        EXPECT_EQ(record.inputs[k].kind, inputs[k].kind);
        // Button, pointer and key are compared for both kinds of input, so the reader must also
        // leave the fields a line does not carry at their defaults.
        EXPECT_EQ(record.inputs[k].button, inputs[k].button);
        EXPECT_EQ(record.inputs[k].x, inputs[k].x);
        EXPECT_EQ(record.inputs[k].y, inputs[k].y);
        EXPECT_EQ(record.inputs[k].key, inputs[k].key);
    }
    EXPECT_TRUE(record.ended);
    EXPECT_EQ(record.steps, 6000000);
}

TEST(RecordFormat, EachSceneKeepsItsOwnOptions) {
    for (const Scene scene : {Scene::Demo, Scene::Clicks}) {
        Options options;
        options.scene = scene;
        // A demo header may not name a ball count, so there the 0 has to come back without having
        // been written; for the clicks scene the 1996 travels in the header.
        options.balls = scene == Scene::Clicks ? 1996 : 0;
        options.seed = 0;
        const RecordRead read = ParseRecord(Text(options, {}));
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.record.options.scene, scene);
        EXPECT_EQ(read.record.options.balls, options.balls);
        // Zero is a valid seed and must come back as 0, not be taken for a seed that was left out.
        EXPECT_EQ(read.record.options.seed, 0u);
        EXPECT_EQ(read.record.options.engine, StepEngine::Fast);
        EXPECT_FALSE(read.record.options.stats);
    }
}

// A run killed before its end line replays up to its last input; an N is a
// step, so a run cut short just after one ends a step later.
TEST(RecordFormat, TheStepsARunTookComeFromItsEndOrItsLastInput) {
    const std::string head = std::string(kDemoHeader) + "\n";
    // An end line gives the step count itself. Without one it is the step where the last input
    // left the run: a click at 40 gives 40, while P at 12, N at 12 and N at 13 give 14. In the
    // last case the second P only resumes the run, so the end stays at 13.
    struct Case {
        std::vector<RecordedInput> inputs;
        bool ended;
        std::int64_t steps;
    } cases[] = {
        {{}, false, 0},
        {{End(0)}, true, 0},
        {{Click(40, 1, 10, 10)}, false, 40},
        {{Click(40, 1, 10, 10), End(90)}, true, 90},
        {{Key(12, 'P'), Key(12, 'N'), Key(13, 'N')}, false, 14},
        {{Key(12, 'P'), Key(12, 'N'), Key(13, 'P'), End(13)}, true, 13},
    };
    for (const Case& c : cases) {
        std::string text = head;
        for (const RecordedInput& input : c.inputs) text += RecordLine(input) + "\n";
        SCOPED_TRACE(text);
        const RecordRead read = ParseRecord(text);
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.record.ended, c.ended);
        EXPECT_EQ(read.record.steps, c.steps);
    }
}

// ---- Bad records ----------------------------------------------------------

TEST(RecordFormat, ABadRecordIsRefusedWithTheLineAndTheReason) {
    const std::string head = std::string(kDemoHeader) + "\n";
    // Wraps the given fields in a valid record name, version and closing newline, so that the
    // scene's options are the only thing left for the reader to object to.
    const auto header = [](const std::string& fields) {
        return R"({"record":"arena-demo","version":1,)" + fields + "}\n";
    };
    // Each reason is a part of the expected message, not the whole of it. The texts end in a
    // newline except where the missing one is the point, as otherwise "cut short" would hide the
    // reason under test. Step cases follow the run's position: after P and N at step 9 it stands
    // at 10, so another key at 9 goes back.
    const struct {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"empty file", "", "empty: no header line"},
        {"header cut short", std::string(kDemoHeader), "line 1: cut short"},
        {"last line cut short", head + R"({"step":3,"event":"key","key":"R"})", "line 2: cut short"},
        {"line that does not parse", head + R"({"step":3,"event":"click",)" "\n", "line 2: does not parse as JSON"},
        {"empty line", head + "\n" + R"({"step":3,"event":"end"})" "\n", "line 2: empty"},
        {"not an object", head + "[3, \"R\"]\n", "line 2: not a JSON object"},
        // Its message would print the value; nested 200,000 deep, the printing
        // overflowed the stack.
        {"a value nested 1,000 deep",
         head + R"({"step":3,"event":"key","key":)" + std::string(1000, '[') + std::string(1000, ']') + "}\n",
         "line 2: nested deeper than 16 levels"},
        {"a line too long to be one of a record", head + R"({"step":3,"event":")" + std::string(5000, 'x') + "\"}\n",
         "line 2: longer than 4096 bytes"},
        {"brackets in a string after an escaped quote do not nest",
         head + R"({"step":3,"event":"key","key":"\"[[[[[[[[[[[[[[[[["})" "\n",
         R"(line 2: unknown key "\"[[[[[[[[[[[[[[[[[")"},
        {"some other JSON first", "{\"scene\":\"demo\"}\n", "line 1: not a record of arena-demo"},
        {"unknown version", R"({"record":"arena-demo","version":2})" "\n", "line 1: record version 2 is not known"},
        {"version as text", R"({"record":"arena-demo","version":"1"})" "\n", "record version \"1\" is not known"},
        {"unknown scene", header(R"("scene":"plasma","seed":1,"engine":"fast","stats":false)"), "unknown scene 'plasma'"},
        {"too many gas balls", header(R"("scene":"gas","balls":668,"radius":10,"seed":1,"engine":"fast","stats":false)"),
         "1 to 667"},
        {"radius out of range", header(R"("scene":"gas","balls":6,"radius":0.5,"seed":1,"engine":"fast","stats":false)"),
         "--radius must be from 1 to 100"},
        {"negative seed", header(R"("scene":"demo","seed":-1,"engine":"fast","stats":false)"), "'seed' must be"},
        {"unknown engine", header(R"("scene":"demo","seed":1,"engine":"warp","stats":false)"), "unknown engine"},
        {"balls for the demo scene", header(R"("scene":"demo","balls":3,"seed":1,"engine":"fast","stats":false)"),
         "line 1: unexpected field \"balls\""},
        {"no seed", header(R"("scene":"demo","engine":"fast","stats":false)"), "line 1: no 'seed'"},
        {"unknown event", head + R"({"step":3,"event":"jump"})" "\n", "line 2: unknown event \"jump\" (click, key or end)"},
        {"no event", head + R"({"step":3})" "\n", "line 2: no 'event'"},
        {"unknown key", head + R"({"step":3,"event":"key","key":"Q"})" "\n", "unknown key \"Q\" (R, P, N, S, V, A, L, I or G)"},
        {"key in lower case", head + R"({"step":3,"event":"key","key":"r"})" "\n", "unknown key \"r\""},
        {"unknown button", head + R"({"step":3,"event":"click","button":"middle","x":1,"y":1})" "\n",
         "unknown button \"middle\" (left or right)"},
        {"pointer out of range", head + R"({"step":3,"event":"click","button":"left","x":40000,"y":1})" "\n",
         "line 2: 'x' must be from -32768 to 32767, got 40000"},
        {"pointer not whole", head + R"({"step":3,"event":"click","button":"left","x":1,"y":2.5})" "\n",
         "'y' must be a whole number, got 2.5"},
        {"field left out", head + R"({"step":3,"event":"click","button":"left","x":1})" "\n", "line 2: no 'y'"},
        {"field too many", head + R"({"step":3,"event":"end","why":"done"})" "\n", "unexpected field \"why\""},
        {"negative step", head + R"({"step":-1,"event":"end"})" "\n", "'step' must be from 0 to 6000000"},
        {"step beyond the longest run", head + R"({"step":6000001,"event":"end"})" "\n", "'step' must be from 0"},
        {"step as text", head + R"({"step":"3","event":"end"})" "\n", "'step' must be a whole number"},
        {"steps going back", head + R"({"step":9,"event":"key","key":"R"})" "\n" R"({"step":8,"event":"end"})" "\n",
         "line 3: step 8 goes back: the line before left the run at step 9"},
        {"back across an N", head + R"({"step":9,"event":"key","key":"P"})" "\n" R"({"step":9,"event":"key","key":"N"})" "\n"
                                    R"({"step":9,"event":"key","key":"P"})" "\n",
         "line 4: step 9 goes back: the line before left the run at step 10"},
        {"a paused run moving on", head + R"({"step":9,"event":"key","key":"P"})" "\n" R"({"step":12,"event":"end"})" "\n",
         "line 3: step 12 while the run is paused at step 9"},
        {"N while running", head + R"({"step":9,"event":"key","key":"N"})" "\n", "line 2: N while the run is not paused"},
        {"a line after the end", head + R"({"step":9,"event":"end"})" "\n" R"({"step":9,"event":"key","key":"R"})" "\n",
         "line 3: comes after the end line"},
        {"control characters echoed", head + "{\"step\":3,\"event\":\"\\n\\u0001\"}\n",
         "unknown event \"\\n\\u0001\""},
        {"DEL echoed", head + "{\"step\":3,\"event\":\"ke\x7f\"}\n", "unknown event \"ke\\x7f\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordRead read = ParseRecord(c.text);
        EXPECT_FALSE(read.ok);
        EXPECT_NE(read.error.find(c.reason), std::string::npos) << read.error;
        for (const char ch : read.error) {
            // Where char is signed, a byte of 0x80 or more is negative and would fail the
            // comparison with 0x20; the cast lets such bytes through.
            const auto byte = static_cast<unsigned char>(ch);
            EXPECT_TRUE(byte >= 0x20 && byte != 0x7f) << "one line, no control character: " << read.error;
        }
    }
}

TEST(RecordFile, AMissingFileAFolderOrADeviceIsRefusedWithItsName) {
    RecordRead read = ReadRecord("/nonexistent/run.jsonl");
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.error, "/nonexistent/run.jsonl: cannot open: No such file or directory");
    // A folder gets past the opening and fails at the first read, hence "cannot read" and not
    // "cannot open". Only a part of the message is compared because the temporary folder's path
    // depends on the machine.
    read = ReadRecord(::testing::TempDir());
    EXPECT_FALSE(read.ok);
    EXPECT_NE(read.error.find("cannot read: Is a directory"), std::string::npos) << read.error;
    // Refused at its first line, not read whole: it never ends.
    read = ReadRecord("/dev/zero");
    EXPECT_FALSE(read.ok);
    // The device yields zero bytes and no newline, so a reader that waited for the end of the line
    // would not return; the length limit is what stops it.
    EXPECT_EQ(read.error, "/dev/zero: line 1: longer than 4096 bytes");
}

// Written line by line as a run would, then read back whole.
TEST(RecordFile, TheWriterFlushesEveryLineAsItGoes) {
    const std::string path = ::testing::TempDir() + "record_test_writer.jsonl";
    Options options;
    RecordWriter writer;
    ASSERT_TRUE(writer.Open(path, options)) << writer.Error();
    // The file is read again through its own path while the writer is still in use, so the header
    // and this click must already have left the writer's buffer when Write returns.
    ASSERT_TRUE(writer.Write(Click(2, 1, 300, 200)));
    // Not closed yet: what a run killed now would leave.
    RecordRead read = ReadRecord(path);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.record.inputs.size(), 1u);
    EXPECT_FALSE(read.record.ended);
    EXPECT_EQ(read.record.steps, 2);
    // The same writer carries on after the file was read: the end line must be added behind the
    // click, turning the 2 steps inferred from the last input into the 30 stated.
    ASSERT_TRUE(writer.Write(End(30)));
    read = ReadRecord(path);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_TRUE(read.record.ended);
    EXPECT_EQ(read.record.steps, 30);
    std::remove(path.c_str());

    RecordWriter nowhere;
    EXPECT_FALSE(nowhere.Open("/nonexistent/run.jsonl", options));
    EXPECT_EQ(nowhere.Error(), "/nonexistent/run.jsonl: cannot write the record: No such file or directory");
    // A writer whose Open failed must report failure from Write as well, without needing a file
    // behind it.
    EXPECT_FALSE(nowhere.Write(End(0)));
}

// ---- The command line -----------------------------------------------------

TEST(RecordOptions, AReplayTakesItsSceneFromTheRecordAlone) {
    ParseResult r = ParseOptions({"--replay", "run.jsonl", "--log", "--json"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.replay, "run.jsonl");
    r = ParseOptions({"--replay", "run.jsonl"}, Program::ArenaDemo);
    ASSERT_TRUE(r.ok) << r.error;
    r = ParseOptions({"--record", "run.jsonl", "--scene", "gas", "--stats"}, Program::ArenaDemo);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.record, "run.jsonl");
    // No --balls was given, so 200 is the count the gas scene gets by itself.
    EXPECT_EQ(r.options.balls, 200);

    // Options that would change the recorded run are refused beside --replay, whichever program is
    // asked. The last two cases guard the file name: an empty one is refused, and a following
    // option such as --stats is not swallowed as the name.
    const struct {
        std::vector<std::string> args;
        Program program;
        const char* reason;
    } refused[] = {
        {{"--replay", "a", "--scene", "gas"}, Program::ArenaSim, "--scene cannot be given with --replay"},
        {{"--replay", "a", "--seconds", "5"}, Program::ArenaSim, "--seconds cannot be given with --replay"},
        {{"--replay", "a", "--engine", "literal"}, Program::ArenaSim, "--engine cannot be given with --replay"},
        {{"--replay", "a", "--seed", "3"}, Program::ArenaDemo, "--seed cannot be given with --replay"},
        {{"--replay", "a", "--stats"}, Program::ArenaDemo, "--stats cannot be given with --replay"},
        {{"--replay", "a", "--record", "b"}, Program::ArenaDemo, "--record and --replay cannot be given together"},
        {{"--record", "a"}, Program::ArenaSim, "not expected: a --record"},
        {{"--replay", ""}, Program::ArenaSim, "--replay: needs a file name"},
        {{"--record", "--stats"}, Program::ArenaDemo, "needs a value, got the option --stats"},
    };
    for (const auto& c : refused) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        r = ParseOptions(c.args, c.program);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
    }
    // Each program's help must offer the option: --record is refused by ArenaSim, so it is looked
    // for in the ArenaDemo text.
    EXPECT_NE(Usage(Program::ArenaSim).find("--replay FILE"), std::string::npos);
    EXPECT_NE(Usage(Program::ArenaDemo).find("--record FILE"), std::string::npos);
}

// ---- The headless replay --------------------------------------------------

// A recorded click comes after the steps before it and before the scene's
// own click of the same step: in the clicks scene, where both fall on step 6,
// the recorded ball takes slot 6 and the scene's slot 7.
TEST(HeadlessReplay, RecordedClicksComeBetweenTheRightStepsAndBeforeTheScenes) {
    Options options;
    options.scene = Scene::Clicks;
    options.balls = 2;
    Record record;
    record.options = options;
    // The R between the clicks must leave the world alone: the run by hand below has no
    // counterpart for it and still has to match to the bit.
    record.inputs = {Click(6, 2, 700, 100), Key(6, 'R'), Click(9, 1, 100, 600)};
    record.ended = true;
    record.steps = 20;
    auto replayed = std::make_unique<Arena>();
    const Summary summary = ReplayRecord(record, *replayed);
    EXPECT_EQ(summary.steps, 20);
    // Four slots come before the first ball. Then slot 4 is the scene's starting ball, 5 its first
    // click, 6 the recorded click at step 6, 7 the scene's second click and 8 the recorded click
    // at step 9: nine in all.
    ASSERT_EQ(replayed->circleCount, 4u + 1u + 2u + 2u);

    // The same run by hand: the scene's first click before step 0, ours and
    // the scene's second before step 6, ours before step 9.
    options.steps = 20;
    auto byHand = std::make_unique<Arena>();
    BuildScene(*byHand, options);
    // Takes the same ball count and seed as the record's options; other values would feed
    // different clicks and the two runs would part.
    ClickFeeder scene(options.balls, options.seed);
    for (std::int64_t step = 0; step < 20; ++step) {
        // Must stay ahead of scene.BeforeStep, which adds the scene's own click at step 6.
        // Swapping them would exchange slots 6 and 7.
        if (step == 6) ReplayClick(*byHand, Click(6, 2, 700, 100));
        if (step == 9) ReplayClick(*byHand, Click(9, 1, 100, 600));
        scene.BeforeStep(*byHand, step);
        byHand->table.Step(kFrameTime);
    }
    EXPECT_EQ(replayed->circles[6].radius, 10.0);
    EXPECT_EQ(replayed->circles[8].radius, 50.0);
    // Starts at the first ball's slot. Bits are compared, not nearness, because both runs do the
    // same arithmetic in the same order; a click placed one step off would show up here.
    for (std::uint32_t k = 4; k < replayed->circleCount; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(SameBits(replayed->circles[k].motion.pos.x, byHand->circles[k].motion.pos.x));
        EXPECT_TRUE(SameBits(replayed->circles[k].motion.pos.y, byHand->circles[k].motion.pos.y));
        EXPECT_TRUE(SameBits(replayed->circles[k].motion.vel.x, byHand->circles[k].motion.vel.x));
        EXPECT_TRUE(SameBits(replayed->circles[k].motion.vel.y, byHand->circles[k].motion.vel.y));
    }
}

// A click after the last step changes no contact, but the world it leaves
// holds the ball, and the energy reference counts it, as the demo's does.
TEST(HeadlessReplay, AClickAfterTheLastStepStillAddsItsBall) {
    Record record;
    // With 30 steps the run covers steps 0 to 29, so this click belongs to no step. A replay that
    // placed clicks only ahead of a step would lose it and report one ball.
    record.inputs = {Click(30, 1, 512, 100)};
    record.steps = 30;
    auto arena = std::make_unique<Arena>();
    const Summary summary = ReplayRecord(record, *arena);
    EXPECT_EQ(summary.steps, 30);
    EXPECT_EQ(summary.balls, 2);
    // The ball stands at y 384 although the pointer was at 100: a click does not put the ball at
    // the pointer's height.
    EXPECT_EQ(arena->circles[5].motion.pos.y, 384.0);  // never stepped
    EXPECT_LT(std::abs(summary.energyDrift), 1e-12);
}

}  // namespace
