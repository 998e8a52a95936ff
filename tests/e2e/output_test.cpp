// Complete runs: the frame loop, the frame files and the batch file, checked
// byte for byte on the console and on every file left in the folder.
#include <gtest/gtest.h>

#include "tests/e2e/output_expect.h"
#include "tests/support/harness.h"

namespace kvx::e2e {
namespace {

// One variable with two keyframes is traced through a three-frame run. !X goes from 0 at frame 1
// to 10 at frame 3, so frame 2 lies halfway and must read 5. The run checks three outputs
// together: the console text, the frame files with the marker replaced, and the batch file with a
// copy line and a command line per frame.
TEST(CompleteRun, TracedRunWritesEveryFrameAndItsBlock) {
  const Files inputs = {
      {"ANIM.KVX", crlf({"FRAMES=3", "COMMAND=RENDER ANIM.SCN", "!X 1 0", "!X 3 10"})},
      {"ANIM.000", crlf({"object at x = !X", "end"})}};
  Outcome o = run({"anim"}, inputs);
  // The arguments of parsedRun follow the control text: four lines, one sorting dot and one
  // variable. The frame items stand side by side without a separator, because three of them take
  // 27 columns and cause no wrap.
  EXPECT_EQ(o.console, parsedRun(4, 1, 1) + "FRAME 001FRAME 002FRAME 003" + kRunComplete);
  EXPECT_EQ(o.exitStatus, 0);
  // The expectation starts as a copy of the inputs and the whole file set is compared at the end.
  // A changed control file or template, or a file that nobody listed, therefore fails the test
  // just as a wrong frame does.
  Files expected = inputs;
  expected["ANIM.001"] = crlf({"object at x = 0", "end"});
  expected["ANIM.002"] = crlf({"object at x = 5", "end"});
  expected["ANIM.003"] = crlf({"object at x = 10", "end"});
  // The two header lines are spelled out here instead of being taken from kHeader, so this
  // expectation does not move along when that constant is changed.
  expected["ANIM.BAT"] =
      crlf({"@echo off", "REM KVX Kavex animation file", "  copy ANIM.001 ANIM.VAR",
            "  RENDER ANIM.SCN", "  copy ANIM.002 ANIM.VAR", "  RENDER ANIM.SCN",
            "  copy ANIM.003 ANIM.VAR", "  RENDER ANIM.SCN"});
  EXPECT_EQ(o.files, expected);
}

// ---------------------------------------------------------------------------
// Which frames are rendered.

struct LoopCase {
  const char* name;
  std::vector<std::string> settings;  // control lines before the variable
  // Listed in rising order, because the console progress, the expected frame files and the batch
  // blocks are all built by walking this list once. An empty list means a successful run that
  // leaves just the batch header.
  std::vector<int> rendered;
};
void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class FrameLoop : public ::testing::TestWithParam<LoopCase> {};

// !V is 5 * (frame - 1) at every frame, whichever frames are rendered.
TEST_P(FrameLoop, RendersTheSelectedFramesOnly) {
  const LoopCase& c = GetParam();
  std::string control;
  for (const std::string& line : c.settings) control += line + "\r\n";
  // The second keyframe lies at frame 21, beyond the highest FRAMES value of the cases that render
  // more than two frames. The slope is (100 - 0) / (21 - 1) = 5 per frame, so each rendered value
  // is a whole number, for example 30 at frame 7.
  control += crlf({"!V 1 0", "!V 21 100"});
  const Files inputs = {{"ANIM.KVX", control}, {"ANIM.000", "!FRAME=!V\r\n"}};
  Outcome o = run({"anim"}, inputs);

  // The number of parsed lines is the number of settings plus the two !V lines. With FRAMES,
  // START, STOP and SKIP set, that makes 4 + 2 = 6. The two ones stand for the single variable.
  EXPECT_EQ(o.console, parsedRun(static_cast<int>(c.settings.size()) + 2, 1, 1) +
                           frameProgress(c.rendered) + kRunComplete);
  Files expected = inputs;
  std::string batch = kHeader;
  // Each rendered frame adds one file and one block. Frame 7 gives ANIM.007 with "7=30", and a
  // copy line followed by a line of two blanks, which is the command line of a run without
  // COMMAND. Since !V is computed from the frame number, a value that depended on the position in
  // the loop would show up here.
  for (int frame : c.rendered) {
    const std::string file = "ANIM." + extension(frame);
    expected[file] = std::to_string(frame) + "=" + std::to_string(5 * (frame - 1)) + "\r\n";
    batch += crlf({"  copy " + file + " ANIM.VAR", "  "});
  }
  expected["ANIM.BAT"] = batch;
  EXPECT_EQ(o.files, expected);
}

// A frame is selected when (frame - 1) is a multiple of SKIP and the frame lies from START to STOP
// inclusive. SKIP=3 selects 1, 4, 7 and 10 of ten frames; START=2 and STOP=8 then leave 4 and 7.
// START does not shift the count, otherwise that case would give 2, 5 and 8. START=STOP=6 with
// SKIP=2 selects nothing, since 6 - 1 is odd.
INSTANTIATE_TEST_SUITE_P(
    Table, FrameLoop,
    ::testing::Values(
        LoopCase{"AllFrames", {"FRAMES=10"}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        LoopCase{"SkipCountsFromFrameOne", {"FRAMES=10", "SKIP=3"}, {1, 4, 7, 10}},
        LoopCase{"StartInsideTheSkip", {"FRAMES=10", "START=3", "SKIP=3"}, {4, 7, 10}},
        LoopCase{"StartAndStop", {"FRAMES=10", "START=2", "STOP=8", "SKIP=3"}, {4, 7}},
        LoopCase{"StartOnASelectedFrame", {"FRAMES=20", "START=5", "STOP=12", "SKIP=4"}, {5, 9}},
        LoopCase{"NoFrameSelected", {"FRAMES=10", "START=6", "STOP=6", "SKIP=2"}, {}},
        LoopCase{"StopBelowFrames", {"FRAMES=999", "STOP=2"}, {1, 2}}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return info.param.name; });

// The wrap is written out as literal text and held against both the helper frameProgress and a
// real run. The other tests build their console text with the helper, so a mistake shared by
// helper and program would otherwise stay unseen. After the ninth "FRAME " the line holds 78
// columns, and "009" would take it to 81.
TEST(FrameLoopConsole, ProgressOnAPipeWrapsBetweenItems) {
  // Eight frames fill 72 columns; "FRAME " still fits, its extension does not.
  EXPECT_EQ(frameProgress({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
            "FRAME 001FRAME 002FRAME 003FRAME 004FRAME 005FRAME 006FRAME 007FRAME 008FRAME "
            "\r\n009FRAME 010");
  // The template is empty because this run is about the console alone. The end of the output is
  // also literal here, which fixes the text that the other tests take from kRunComplete.
  Outcome o = run({"anim"}, {{"ANIM.KVX", "FRAMES=10\r\n"}, {"ANIM.000", ""}});
  EXPECT_EQ(o.console, parsedRun(1, 0, 0) +
                           "FRAME 001FRAME 002FRAME 003FRAME 004FRAME 005FRAME 006FRAME 007"
                           "FRAME 008FRAME \r\n009FRAME 010\r\nKVX run complete.\r\n");
}

TEST(FrameLoopConsole, ErrorsOffLetsStartAndSkipBelowOneThrough) {
  // START=-2 renders the selected frames from frame 1 on; SKIP=0 selects
  // every frame.
  struct Case {
    std::string control;
    std::string message;
    std::vector<int> rendered;
  };
  // Selection still counts from frame 1: START=-2 with SKIP=2 over four frames gives 1 and 3.
  // Counting from START would give -2, 0, 2 and 4 instead. In the second case SKIP=0 behaves like
  // SKIP=1.
  const Case cases[] = {
      {crlf({"ERRORS=OFF", "FRAMES=4", "START=-2", "SKIP=2"}), "Invalid start frame.\r\n.", {1, 3}},
      {crlf({"ERRORS=OFF", "FRAMES=3", "SKIP=0"}), "Invalid frame-skip value.\r\n", {1, 2, 3}},
  };
  for (const Case& c : cases) {
    const Files inputs = {{"ANIM.KVX", c.control}, {"ANIM.000", "!FRAME\r\n"}};
    Outcome o = run({"anim"}, inputs);
    // The console text is put together by hand because the error message stands in the middle of
    // the parsing dots. No dot follows the sorting message, as these control files define no
    // variable.
    EXPECT_EQ(o.console, parsingDots(3) + "\r\nERROR, LINE 3 \r\n" + c.message +
                             "\r\nSorting keyframed variables\r\nInitializing\r\n" +
                             frameProgress(c.rendered) + kRunComplete);
    Files expected = inputs;
    std::string batch = kHeader;
    for (int frame : c.rendered) {
      expected["ANIM." + extension(frame)] = std::to_string(frame) + "\r\n";
      batch += crlf({"  copy ANIM." + extension(frame) + " ANIM.VAR", "  "});
    }
    expected["ANIM.BAT"] = batch;
    EXPECT_EQ(o.files, expected) << c.control;
  }
}

// This test compares runs with each other instead of with fixed values. Frame 7 is produced by
// four different selections of frames, and its text must be the same in each, which shows that no
// value builds up from the frames rendered before it.
TEST(FrameLoopValues, FrameValuesDoNotDependOnStartOrSkip) {
  const std::string variables =
      crlf({"!K 1 0.3", "!K 4 -2", "!K 9 17.25", "!R REP 0 10 4 5 3", "!S REP -1 1 7 0.4 2"});
  const std::string source = "!FRAME !K !R !S\r\n";
  // The settings come first and the same variable lines follow, so the runs differ in frame
  // selection alone. Each list of settings must select frame 7, or there is no ANIM.007 to
  // compare.
  auto frame7 = [&](std::initializer_list<std::string_view> settings) {
    Outcome o = run({"anim"}, {{"ANIM.KVX", crlf(settings) + variables}, {"ANIM.000", source}});
    return o.files["ANIM.007"];
  };
  const std::string every = frame7({"FRAMES=9"});
  // An empty text would compare equal to another empty text. Requiring "7 " at the start proves
  // that the reference run did write the frame, and ASSERT stops the test before the comparisons
  // if it did not.
  ASSERT_EQ(every.rfind("7 ", 0), 0u) << every;
  // Frame 7 is reached along different paths: SKIP=3 goes 1, 4, 7; START=STOP=7 renders nothing
  // before it; START=5 with SKIP=2 goes 5, 7, 9.
  EXPECT_EQ(frame7({"FRAMES=9", "SKIP=3"}), every);
  EXPECT_EQ(frame7({"FRAMES=9", "START=7", "STOP=7"}), every);
  EXPECT_EQ(frame7({"FRAMES=9", "START=5", "SKIP=2"}), every);
}

// ---------------------------------------------------------------------------
// One rendered frame: markers, source line ends, the command line.

struct FrameCase {
  const char* name;
  // These lines are added after FRAMES and START, so a case must not count on being at the top of
  // the control file. Each line needs its own CR LF, because the test counts those pairs to
  // predict the parsing dots.
  std::string control;
  std::string source;
  int frame;  // the one frame rendered (START=STOP)
  std::string frameFile;
  // This and the next field default to 0, so a case that defines no variable can end its
  // initializer with the expected frame file. A case with variables has to give both numbers, or
  // the predicted console text does not match.
  int sortDots = 0;
  int variables = 0;
};
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class OneFrame : public ::testing::TestWithParam<FrameCase> {};

// FRAMES and START both get the number of the wanted frame, so the run starts at its last frame
// and renders that one alone. For frame 12 the control file begins with FRAMES=12 and START=12,
// and ANIM.012 is the single frame file.
TEST_P(OneFrame, FrameFileHoldsTheSubstitutedSource) {
  const FrameCase& c = GetParam();
  const std::string frames = std::to_string(c.frame);
  const std::string control = crlf({"FRAMES=" + frames, "START=" + frames}) + c.control;
  const Files inputs = {{"ANIM.KVX", control}, {"ANIM.000", c.source}};
  Outcome o = run({"anim"}, inputs);

  int lines = 0;
  // Counts the lines of the complete control text, the two settings included, so a case with two
  // variable lines gives 4. Searching on from at + 1 steps past the pair just found; starting
  // again at the same position would find it forever.
  for (size_t at = control.find("\r\n"); at != std::string::npos;
       at = control.find("\r\n", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(o.console,
            parsedRun(lines, c.sortDots, c.variables) + frameProgress({c.frame}) + kRunComplete);
  Files expected = inputs;
  const std::string file = "ANIM." + extension(c.frame);
  expected[file] = c.frameFile;
  // The batch file is the same for each case apart from the frame number. Odd bytes or line ends
  // in the template must have no effect on it.
  expected["ANIM.BAT"] = kHeader + crlf({"  copy " + file + " ANIM.VAR", "  "});
  EXPECT_EQ(o.files, expected);
}

// !X is 3 at every frame.
const std::string kX = crlf({"!X 1 3", "!X 999 3"});

// Built-in markers are replaced before variables, and variables in the order of their definition.
// With !X defined before !XY, the marker !XY becomes 3Y; the other way round it becomes 9. A
// replaced text is searched again from its start: with !2 standing for 2, "!!22" becomes "!22" and
// then "22". The value -1 of a variable named -1 would keep that search going forever, so such a
// value has to end it.
INSTANTIATE_TEST_SUITE_P(
    Markers, OneFrame,
    ::testing::Values(
        FrameCase{"VariableInAnyCaseAndInsideWords", kX,
                  crlf({"a !x, !X and !x1 b", "A!XB", "Keep Case"}), 12,
                  crlf({"a 3, 3 and 31 b", "A3B", "Keep Case"}), 1, 1},
        FrameCase{"BuiltInsAtFrame12", kX, crlf({"!frame !Ext !ascii|!EXT!FRAME!x"}), 12,
                  crlf({"12 012 !ascii|012123"}), 1, 1},
        FrameCase{"CharacterMarkerAtFrame64", "", crlf({"[!ASCII] [!ascii]"}), 64,
                  crlf({"[@] [@]"})},
        FrameCase{"CharacterMarkerAtFrame65", "", crlf({"!ASCII!Ascii"}), 65, crlf({"AA"})},
        FrameCase{"CharacterMarkerLeftAtFrame63", "", crlf({"!ASCII"}), 63, crlf({"!ASCII"})},
        // A variable named !FRAMES has already become 12S by the time it is
        // looked for.
        FrameCase{"BuiltInsBeforeVariables", crlf({"!FRAMES 1 7", "!FRAMES 20 7"}),
                  crlf({"!FRAMES !frames"}), 12, crlf({"12S 12s"}), 1, 1},
        FrameCase{"ShorterNameFirstTakesTheLongerMarker", kX + crlf({"!XY 1 9", "!XY 999 9"}),
                  crlf({"!XY !X"}), 12, crlf({"3Y 3"}), 2, 2},
        FrameCase{"LongerNameFirstKeepsItsOwnValue", crlf({"!XY 1 9", "!XY 999 9"}) + kX,
                  crlf({"!XY !X"}), 12, crlf({"9 3"}), 2, 2},
        // Each replacement restarts the search, so !2 standing in front of
        // its own value is found again.
        FrameCase{"OccurrenceFormedByAReplacement", crlf({"!2 1 2", "!2 9 2"}), crlf({"!!22"}), 5,
                  crlf({"22"}), 1, 1},
        // A value text holding its own variable's name ends the search.
        FrameCase{"ValueHoldingItsOwnName", crlf({"VAR_CHAR=-", "-1 1 -1", "-1 9 -1"}),
                  crlf({"x-1y --1"}), 5, crlf({"x-1y --1"}), 1, 1},
        // Built-in markers use the indicator in force at the end of the file;
        // !X keeps the name it was defined with.
        FrameCase{"IndicatorChangedAfterADefinition", kX + crlf({"VAR_CHAR=#"}),
                  crlf({"#frame !FRAME !x #x"}), 12, crlf({"12 !FRAME 3 #x"}), 1, 1},
        FrameCase{"LetterIndicatorInAnyCase", crlf({"VAR_CHAR=c", "cx 1 3", "cx 9 3"}),
                  crlf({"cframe CEXT Cx"}), 7, crlf({"7 007 3"}), 1, 1},
        FrameCase{"LineWithoutMarkers", kX, crlf({"plain; 100% $HOME & \"quoted\"", "", "\t!"}), 3,
                  crlf({"plain; 100% $HOME & \"quoted\"", "", "\t!"}), 1, 1},
        FrameCase{"EmptySource", kX, "", 3, "", 1, 1},
        // Lines and replacements past 32767 bytes are kept whole.
        FrameCase{"LongLineKeptWhole", "", std::string(40000, 'a') + "!FRAME\r\n", 3,
                  std::string(40000, 'a') + "3\r\n"},
        FrameCase{"ReplacementsGrowPastTheTextLimit", crlf({"!X 1 1234567", "!X 9 1234567"}),
                  [] {
                    // Ten thousand markers of two bytes make a line of 20000 bytes, which is still
                    // below 32767. The line passes that length while its markers are being
                    // replaced, not while it is read.
                    std::string line;
                    for (int i = 0; i < 10000; ++i) line += "!X";
                    return line + "\r\n";
                  }(),
                  3,
                  [] {
                    // Each two-byte marker becomes seven bytes, so the result is 70000 bytes. Not
                    // one replacement may be lost or cut off on the way.
                    std::string line;
                    for (int i = 0; i < 10000; ++i) line += "1234567";
                    return line + "\r\n";
                  }(),
                  1, 1}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

// A CR ends a line, with or without a LF after it, and is written as CR LF. A LF without a CR
// before it stays inside the line as an ordinary byte. NUL bytes go before markers are looked for,
// so "!F", NUL, "RAME" still becomes 2. Texts with a NUL give their length, since a string built
// from a plain literal stops at the first NUL. "\x1A" stands apart from a following A or C because
// the hex escape would take in that letter.
INSTANTIATE_TEST_SUITE_P(
    SourceLineEnds, OneFrame,
    ::testing::Values(
        FrameCase{"CarriageReturnOnly", "", std::string("A!FRAME\rB\r"), 2, crlf({"A2", "B"})},
        // The frame file ends as the template does: the last line, when
        // it has no line end of its own, gets none after a LF, a LF when
        // it holds one elsewhere, and CR LF otherwise.
        FrameCase{"LineFeedOnlyIsOneLine", "", std::string("A!FRAME\nB!FRAME\n"), 2,
                  std::string("A2\nB2\n")},
        FrameCase{"LineFeedOnlyWithoutFinalLineEnd", "", std::string("A!FRAME\nB!FRAME"), 2,
                  std::string("A2\nB2\n")},
        FrameCase{"CarriageReturnLineFeed", "", std::string("A!FRAME\r\nB\r\n"), 2,
                  crlf({"A2", "B"})},
        FrameCase{"MixedEndingWithLineFeed", "", std::string("A\r\nB\rC!FRAME\nD\n"), 2,
                  std::string("A\r\nB\r\nC2\nD\n")},
        FrameCase{"MixedWithoutFinalLineEnd", "", std::string("A\nB\r\nC\nD"), 2,
                  std::string("A\nB\r\nC\nD\n")},
        FrameCase{"MixedEndingWithCarriageReturn", "", std::string("A\nB\rC"), 2,
                  std::string("A\nB\r\nC\r\n")},
        FrameCase{"LineFeedBeforeCtrlZ", "", std::string("A\nB\n\x1A" "C\r\n"), 2,
                  std::string("A\nB\n")},
        // The NUL is dropped from the line: it ends with its LF.
        FrameCase{"LineFeedThenNul", "", std::string("A\nB\n\0", 5), 2, std::string("A\nB\n")},
        FrameCase{"LineFeedThenCarriageReturnEndsNoLine", "", std::string("A\n\rB\r"), 2,
                  std::string("A\n\rB\r\n")},
        FrameCase{"NoFinalLineEnd", "", std::string("A\r\nB!FRAME"), 2, crlf({"A", "B2"})},
        FrameCase{"EmptyLinesKept", "", std::string("\r\n\r\nX\r\n"), 2, crlf({"", "", "X"})},
        FrameCase{"CtrlZEndsTheCopy", "",
                  std::string("A\r\nB\x1A"
                              "C\r\nD\r\n"),
                  2, crlf({"A", "B"})},
        FrameCase{"CtrlZFirst", "",
                  std::string("\x1A"
                              "A\r\n"),
                  2, ""},
        FrameCase{"NulDropped", "", std::string("A\0B!F\0RAME\r\n\0\r\n", 15), 2,
                  crlf({"AB2", ""})},
        FrameCase{"OtherBytesKept", "", std::string("\t\xC4\xFF\x7F\x1B\r\n"), 2,
                  std::string("\t\xC4\xFF\x7F\x1B\r\n")}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

// Covers both sides of the upper limit in one run. Frame 254 replaces !ASCII with the byte 0xFE,
// while frame 255 leaves the marker standing. !EXT and !FRAME work in both frames, so the limit
// applies to the character marker alone.
TEST(CharacterMarker, HighFramesGiveTheirByteUpTo254) {
  const Files inputs = {{"ANIM.KVX", crlf({"FRAMES=255", "START=254"})},
                        {"ANIM.000", crlf({"!ASCII|!ext|!frame"})}};
  Outcome o = run({"anim"}, inputs);
  EXPECT_EQ(o.console, parsedRun(2, 0, 0) + "FRAME 254FRAME 255" + kRunComplete);
  Files expected = inputs;
  expected["ANIM.254"] = crlf({"\xFE|254|254"});
  expected["ANIM.255"] = crlf({"!ASCII|255|255"});
  expected["ANIM.BAT"] =
      kHeader + crlf({"  copy ANIM.254 ANIM.VAR", "  ", "  copy ANIM.255 ANIM.VAR", "  "});
  EXPECT_EQ(o.files, expected);
}

// ---------------------------------------------------------------------------
// The batch file.

struct BatchCase {
  const char* name;
  std::string control;
  // Used for the console progress only. The files of these frames are listed separately in
  // frameFiles, so a new case has to keep the two in step.
  std::vector<int> rendered;
  std::string batch;
  Files frameFiles;  // beside the inputs and ANIM.BAT
  // Passed on both as the number of sorting dots and as the number of variables, which agree for
  // the cases of this table.
  int variables = 0;
};
void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

class BatchFile : public ::testing::TestWithParam<BatchCase> {};

// The batch text is written out in full in the table instead of being built from the frame list,
// so the order of dispatch lines, labels and blocks is checked as well. The template holds just
// !FRAME, which keeps the frame files simple.
TEST_P(BatchFile, HoldsTheLinesOfTheRun) {
  const BatchCase& c = GetParam();
  const Files inputs = {{"ANIM.KVX", c.control}, {"ANIM.000", "!FRAME\r\n"}};
  Outcome o = run({"anim"}, inputs);
  int lines = 0;
  // Counting LF bytes gives the number of control lines, because each line of the table ends in CR
  // LF.
  for (char ch : c.control) lines += ch == '\n';
  EXPECT_EQ(o.console,
            parsedRun(lines, c.variables, c.variables) + frameProgress(c.rendered) + kRunComplete);
  Files expected = inputs;
  for (const auto& [name, bytes] : c.frameFiles) expected[name] = bytes;
  expected["ANIM.BAT"] = c.batch;
  EXPECT_EQ(o.files, expected);
}

// Holds one variable and the three built-in markers, so a single command shows which of them
// COMMAND_VAR affects. At frame 64 it becomes "RENDER !FRAME.SCN X=3 /E!EXT !ASCII" with the
// setting off and "RENDER 64.SCN X=3 /E064 @" with it on.
const std::string kCommand = "COMMAND=RENDER !FRAME.SCN X=!X /E!EXT !ASCII";

// A JUMP_START file first compares %1 with each rendered frame, then falls into GOTO WarningMsg.
// Each block ends by comparing %2 with its own frame. In the case with frames 1, 3 and 5, the
// arguments "3 3" jump to Frame3 and leave after its block, while "2" reaches the warning. If no
// frame is rendered there is no label to jump to, so a start without arguments goes to Done.
// Commands come out in upper case, with outer blanks removed and inner ones kept.
INSTANTIATE_TEST_SUITE_P(
    Lines, BatchFile,
    ::testing::Values(
        // Variables are always replaced in the command line, built-in markers
        // only with COMMAND_VAR=ON.
        BatchCase{
            "CommandVarOff",
            crlf({"FRAMES=65", "START=64", kCommand}) + kX,
            {64, 65},
            kHeader + crlf({"  copy ANIM.064 ANIM.VAR", "  RENDER !FRAME.SCN X=3 /E!EXT !ASCII",
                            "  copy ANIM.065 ANIM.VAR", "  RENDER !FRAME.SCN X=3 /E!EXT !ASCII"}),
            {{"ANIM.064", "64\r\n"}, {"ANIM.065", "65\r\n"}},
            1},
        BatchCase{"CommandVarOn",
                  crlf({"FRAMES=65", "START=63", kCommand, "COMMAND_VAR=ON"}) + kX,
                  {63, 64, 65},
                  kHeader + crlf({"  copy ANIM.063 ANIM.VAR", "  RENDER 63.SCN X=3 /E063 !ASCII",
                                  "  copy ANIM.064 ANIM.VAR", "  RENDER 64.SCN X=3 /E064 @",
                                  "  copy ANIM.065 ANIM.VAR", "  RENDER 65.SCN X=3 /E065 A"}),
                  {{"ANIM.063", "63\r\n"}, {"ANIM.064", "64\r\n"}, {"ANIM.065", "65\r\n"}},
                  1},
        // The command keeps its inner blanks and further "=".
        BatchCase{"CommandTextAsWritten",
                  crlf({"FRAMES=1", "command =  render  a=b   c  "}),
                  {1},
                  kHeader + crlf({"  copy ANIM.001 ANIM.VAR", "  RENDER  A=B   C"}),
                  {{"ANIM.001", "1\r\n"}}},
        BatchCase{"EmptyCommand",
                  crlf({"FRAMES=1", "COMMAND="}),
                  {1},
                  kHeader + crlf({"  copy ANIM.001 ANIM.VAR", "  "}),
                  {{"ANIM.001", "1\r\n"}}},
        // H3 and H4 name only the rendered frames, the frames that have
        // labels: a skipped frame goes to the warning.
        BatchCase{"JumpStartWithSkip",
                  crlf({"FRAMES=5", "SKIP=2", "JUMP_START=ON", "COMMAND=GO !X"}) + kX,
                  {1, 3, 5},
                  kHeader +
                      crlf({"IF {%1}=={} GOTO Frame1", "IF {%1}=={1} GOTO Frame1",
                            "IF {%1}=={3} GOTO Frame3", "IF {%1}=={5} GOTO Frame5",
                            "GOTO WarningMsg", ":Frame1", "  copy ANIM.001 ANIM.VAR", "  GO 3",
                            "  if {%2}=={1} goto Done", ":Frame3", "  copy ANIM.003 ANIM.VAR",
                            "  GO 3", "  if {%2}=={3} goto Done", ":Frame5",
                            "  copy ANIM.005 ANIM.VAR", "  GO 3", "  if {%2}=={5} goto Done"}) +
                      trailer("1", "5", "ANIM"),
                  {{"ANIM.001", "1\r\n"}, {"ANIM.003", "3\r\n"}, {"ANIM.005", "5\r\n"}},
                  1},
        // Without an argument the batch file starts at frame 3, the first
        // rendered frame; the trailer still shows the range from START=.
        BatchCase{
            "JumpStartFromASkippedFrame",
            crlf({"FRAMES=4", "START=2", "SKIP=2", "JUMP_START=ON"}),
            {3},
            kHeader +
                crlf({"IF {%1}=={} GOTO Frame3", "IF {%1}=={3} GOTO Frame3", "GOTO WarningMsg",
                      ":Frame3", "  copy ANIM.003 ANIM.VAR", "  ", "  if {%2}=={3} goto Done"}) +
                trailer("2", "4", "ANIM"),
            {{"ANIM.003", "3\r\n"}}},
        BatchCase{
            "JumpStartEightFramesFromTwoEveryThird",
            crlf({"FRAMES=8", "START=2", "SKIP=3", "JUMP_START=ON", "COMMAND=R !FRAME"}),
            {4, 7},
            kHeader +
                crlf({"IF {%1}=={} GOTO Frame4", "IF {%1}=={4} GOTO Frame4",
                      "IF {%1}=={7} GOTO Frame7", "GOTO WarningMsg", ":Frame4",
                      "  copy ANIM.004 ANIM.VAR", "  R !FRAME", "  if {%2}=={4} goto Done",
                      ":Frame7", "  copy ANIM.007 ANIM.VAR", "  R !FRAME",
                      "  if {%2}=={7} goto Done"}) +
                trailer("2", "8", "ANIM"),
            {{"ANIM.004", "4\r\n"}, {"ANIM.007", "7\r\n"}}},
        BatchCase{
            "NoFrameRendered", crlf({"FRAMES=10", "START=6", "STOP=6", "SKIP=2"}), {}, kHeader, {}},
        BatchCase{
            "NoFrameRenderedWithJumpStart",
            crlf({"FRAMES=10", "START=6", "STOP=6", "SKIP=2", "JUMP_START=ON"}),
            {},
            kHeader +
                crlf({"IF {%1}=={} GOTO Done", "GOTO WarningMsg"}) + trailer("6", "6", "ANIM"),
            {}}),
    [](const ::testing::TestParamInfo<BatchCase>& info) { return info.param.name; });

// VAR_CHAR= (kept under ERRORS=OFF) leaves an empty indicator: the command
// line's markers are then the bare names, so ASCII gives frame 65's byte.
TEST(BatchFile, EmptyIndicatorStillReplacesTheCommandsMarkers) {
  const Files inputs = {{"ANIM.KVX", crlf({"ERRORS=OFF", "FRAMES=65", "START=65", "VAR_CHAR=",
                                           "COMMAND=go ASCII", "COMMAND_VAR=ON"})},
                        {"ANIM.000", "ASCII FRAME\r\n"}};
  Outcome o = run({"anim"}, inputs);
  EXPECT_EQ(o.console, parsingDots(4) + heading(4) +
                           "Variable indicator must be a single character.\r\n.."
                           "\r\nSorting keyframed variables\r\nInitializing\r\n" +
                           frameProgress({65}) + kRunComplete);
  Files expected = inputs;
  expected["ANIM.065"] = "A 65\r\n";
  expected["ANIM.BAT"] = kHeader + crlf({"  copy ANIM.065 ANIM.VAR", "  GO A"});
  EXPECT_EQ(o.files, expected);
}

// START= below 1 (only ERRORS=OFF lets it through) is no rendered frame,
// so the dispatch begins at frame 1; the trailer shows the range as given.
TEST(BatchFileDispatch, StartBelowFrameOneDispatchesFromFrameOne) {
  // The dispatch and the trailer use different numbers here: the IF lines and labels cover frames
  // 1 and 2, while the trailer prints -1 through 2. Only the batch text is compared, so the error
  // message that START=-1 causes on the console plays no part.
  Outcome o = run({"anim"}, {{"ANIM.KVX", crlf({"ERRORS=OFF", "FRAMES=2", "START=-1",
                                                "JUMP_START=ON"})},
                             {"ANIM.000", "x\r\n"}});
  EXPECT_EQ(o.files["ANIM.BAT"],
            kHeader +
                crlf({"IF {%1}=={} GOTO Frame1", "IF {%1}=={1} GOTO Frame1",
                      "IF {%1}=={2} GOTO Frame2", "GOTO WarningMsg", ":Frame1",
                      "  copy ANIM.001 ANIM.VAR", "  ", "  if {%2}=={1} goto Done", ":Frame2",
                      "  copy ANIM.002 ANIM.VAR", "  ", "  if {%2}=={2} goto Done"}) +
                trailer("-1", "2", "ANIM"));
}

// Over many frame ranges the dispatch lines name exactly the frames that
// got a label, in rising order, and the first line names the first of them.
TEST(BatchFileDispatch, NamesExactlyTheLabelledFrames) {
  struct Range {
    int frames, start, stop, skip;
  };
  // Among these are ranges that select nothing, which must lead to Done: START=STOP=6 with SKIP=2,
  // and START=STOP=30 with SKIP=7, whose last selected frame is 29. The last entry is the opposite
  // edge: SKIP=29 selects 1 and 30, and START=29 leaves just 30.
  const Range ranges[] = {{1, 1, 1, 1},   {9, 1, 9, 1},  {9, 2, 9, 3},  {9, 3, 8, 3},
                          {10, 5, 5, 2},  {10, 6, 6, 2}, {12, 4, 12, 5}, {20, 7, 19, 6},
                          {30, 30, 30, 7}, {30, 29, 30, 29}};
  for (const Range& r : ranges) {
    const std::string control =
        crlf({"FRAMES=" + std::to_string(r.frames), "START=" + std::to_string(r.start),
              "STOP=" + std::to_string(r.stop), "SKIP=" + std::to_string(r.skip),
              "JUMP_START=ON"});
    Outcome o = run({"anim"}, {{"ANIM.KVX", control}, {"ANIM.000", "x\r\n"}});
    const std::string& batch = o.files["ANIM.BAT"];
    std::string labels, dispatch, first;
    // Walks the batch text line by line, and end + 2 steps over the CR LF. This needs each line,
    // the last one included, to end in that pair.
    for (size_t at = 0, end; at < batch.size(); at = end + 2) {
      end = batch.find("\r\n", at);
      const std::string line = batch.substr(at, end - at);
      // The number starts after the six characters of ":Frame". A blank follows each number, so
      // that frames 1 and 3 give "1 3 " and cannot be mistaken for frame 13.
      if (line.rfind(":Frame", 0) == 0) labels += line.substr(6) + " ";
      if (line.rfind("IF {%1}=={} GOTO ", 0) == 0) first = line.substr(17);
      // Position 10 is the first character after "IF {%1}=={". A closing brace there marks the
      // line for a missing argument, which has been handled above and must not be counted as a
      // frame.
      if (line.rfind("IF {%1}=={", 0) == 0 && line[10] != '}') {
        // The search for the brace starts at 10 because an earlier one closes {%1}. For "IF
        // {%1}=={13} GOTO Frame13" it is found at 12, which leaves two characters, "13".
        const std::string number = line.substr(10, line.find('}', 10) - 10);
        // Rebuilding the whole line from its number proves that the tested frame and the jump
        // target agree; comparing the collected numbers alone would miss a jump to another label.
        EXPECT_EQ(line, "IF {%1}=={" + number + "} GOTO Frame" + number);
        dispatch += number + " ";
      }
    }
    // Comparing the joined texts checks content, order and repetition at once. For START=7,
    // STOP=19 and SKIP=6 both must read "7 13 19 ".
    EXPECT_EQ(dispatch, labels) << control;
    // The first label ends at the first blank, so "7 13 19 " asks for Frame7. With no label the
    // target must be Done.
    EXPECT_EQ(first, labels.empty() ? "Done" : "Frame" + labels.substr(0, labels.find(' ')))
        << control;
  }
}

struct NamingCase {
  const char* name;
  std::vector<std::string> commands;
  Files inputs;   // beside ANIM.KVX
  // Must include the batch file and both frame files under the names they have on disk, which can
  // differ from the names written in the batch file.
  Files outputs;  // every file the run writes
};
void PrintTo(const NamingCase& c, std::ostream* os) { *os << c.name; }

class FileNames : public ::testing::TestWithParam<NamingCase> {};

// The control file is always ANIM.KVX with FRAMES=2, so any other name in the result comes from
// the case's own commands. The line count is those commands plus one for FRAMES.
TEST_P(FileNames, CommandsRenameTheRunsFiles) {
  const NamingCase& c = GetParam();
  std::string control = "FRAMES=2\r\n";
  for (const std::string& line : c.commands) control += line + "\r\n";
  // A copy is needed because the case is constant and the control file is added to it. The map is
  // used both as the input of the run and as the base of the expectation.
  Files inputs = c.inputs;
  inputs["ANIM.KVX"] = control;
  Outcome o = run({"anim"}, inputs);
  EXPECT_EQ(o.console, parsedRun(static_cast<int>(c.commands.size()) + 1, 0, 0) +
                           "FRAME 001FRAME 002" + kRunComplete);
  Files expected = inputs;
  for (const auto& [name, bytes] : c.outputs) expected[name] = bytes;
  EXPECT_EQ(o.files, expected);
}

// Names are put in upper case, and a missing extension is filled in: run becomes RUN.BAT, while
// RUN.CMD stays. A frame prefix without a point gets one, so FRM gives FRM.001. A prefix with a
// point is joined directly to the digits: F.X gives F.X001 and F.X002, whose extensions are cut to
// X00 on disk. The batch file still shows the uncut names, and the single file left holds the
// second frame's "2".
INSTANTIATE_TEST_SUITE_P(
    Commands, FileNames,
    ::testing::Values(
        NamingCase{"BatchWithoutExtension",
                   {".BAT=run"},
                   {{"ANIM.000", "x\r\n"}},
                   {{"RUN.BAT", kHeader + copyBlocks("ANIM.", "ANIM.VAR")},
                    {"ANIM.001", "x\r\n"},
                    {"ANIM.002", "x\r\n"}}},
        // T8 keeps showing the control file's stem.
        NamingCase{
            "BatchWithExtensionAndJumpStart",
            {".BAT=RUN.CMD", "JUMP_START=ON"},
            {{"ANIM.000", "x\r\n"}},
            {{"RUN.CMD",
              kHeader +
                  crlf({"IF {%1}=={} GOTO Frame1", "IF {%1}=={1} GOTO Frame1",
                        "IF {%1}=={2} GOTO Frame2", "GOTO WarningMsg", ":Frame1",
                        "  copy ANIM.001 ANIM.VAR", "  ", "  if {%2}=={1} goto Done", ":Frame2",
                        "  copy ANIM.002 ANIM.VAR", "  ", "  if {%2}=={2} goto Done"}) +
                  trailer("1", "2", "ANIM")},
             {"ANIM.001", "x\r\n"},
             {"ANIM.002", "x\r\n"}}},
        NamingCase{"SourceFile",
                   {".000=src"},
                   {{"SRC.000", "s!FRAME\r\n"}},
                   {{"ANIM.BAT", kHeader + copyBlocks("ANIM.", "ANIM.VAR")},
                    {"ANIM.001", "s1\r\n"},
                    {"ANIM.002", "s2\r\n"}}},
        NamingCase{"FramePrefixWithoutPoint",
                   {".NNN=FRM"},
                   {{"ANIM.000", "x\r\n"}},
                   {{"ANIM.BAT", kHeader + copyBlocks("FRM.", "ANIM.VAR")},
                    {"FRM.001", "x\r\n"},
                    {"FRM.002", "x\r\n"}}},
        // F.X001 and F.X002 both come to the 8.3 name F.X00 on disk, so
        // the second frame replaces the first.
        NamingCase{"FramePrefixWithPoint",
                   {".NNN=F.X"},
                   {{"ANIM.000", "!FRAME\r\n"}},
                   {{"ANIM.BAT", kHeader + copyBlocks("F.X", "ANIM.VAR")}, {"F.X00", "2\r\n"}}},
        NamingCase{"VariableFile",
                   {".VAR=scene"},
                   {{"ANIM.000", "x\r\n"}},
                   {{"ANIM.BAT", kHeader + copyBlocks("ANIM.", "SCENE.VAR")},
                    {"ANIM.001", "x\r\n"},
                    {"ANIM.002", "x\r\n"}}},
        NamingCase{"VariableFileEmpty",
                   {".VAR="},
                   {{"ANIM.000", "x\r\n"}},
                   {{"ANIM.BAT", kHeader + copyBlocks("ANIM.", ".VAR")},
                    {"ANIM.001", "x\r\n"},
                    {"ANIM.002", "x\r\n"}}},
        // The last of several commands wins.
        NamingCase{"LastNameWins",
                   {".NNN=A", ".VAR=B.DAT", ".NNN=C"},
                   {{"ANIM.000", "x\r\n"}},
                   {{"ANIM.BAT", kHeader + copyBlocks("C.", "B.DAT")},
                    {"C.001", "x\r\n"},
                    {"C.002", "x\r\n"}}}),
    [](const ::testing::TestParamInfo<NamingCase>& info) { return info.param.name; });

// Frame 2 is not rendered, so its name is free for the variable file.
TEST(VariableFile, MayTakeTheNameOfASkippedFrame) {
  // FRAMES=4 with SKIP=3 renders frames 1 and 4. The name ANIM.002 is therefore never written by
  // the run itself and appears in the batch file just as the target of the copy lines.
  const Files inputs = {{"ANIM.KVX", crlf({"FRAMES=4", "SKIP=3", ".VAR=ANIM.002"})},
                        {"ANIM.000", "x\r\n"}};
  Outcome o = run({"anim"}, inputs);
  EXPECT_EQ(o.console, parsedRun(3, 0, 0) + "FRAME 001FRAME 004" + kRunComplete);
  Files expected = inputs;
  expected["ANIM.001"] = "x\r\n";
  expected["ANIM.004"] = "x\r\n";
  expected["ANIM.BAT"] =
      kHeader + crlf({"  copy ANIM.001 ANIM.002", "  ", "  copy ANIM.004 ANIM.002", "  "});
  EXPECT_EQ(o.files, expected);
}

// ---------------------------------------------------------------------------
// Runs that end in the output phase.

struct EndCase {
  const char* name;
  std::vector<std::string> arguments;
  Files inputs;
  std::string console;  // after parsedRun
  // Laid over the inputs after the run. An empty map states that the run stopped before it created
  // or changed a file.
  Files outputs;        // every file written beside the unchanged inputs
  int controlLines;
  // Stands last with an empty default, so that cases whose names pass through no subfolder can
  // leave it out.
  std::vector<std::string> folders = {};
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndsEarly : public ::testing::TestWithParam<EndCase> {};

// Each case passes the parsing phase, so parsedRun is expected in full and the error text follows
// it. The run ends with status 1 and without the completion message.
TEST_P(EndsEarly, KeepsWhatWasWrittenAndTheInputs) {
  const EndCase& c = GetParam();
  Invocation inv;
  inv.arguments = c.arguments;
  inv.inputs = c.inputs;
  inv.folders = c.folders;
  Outcome o = run(inv);
  EXPECT_EQ(o.console, parsedRun(c.controlLines, 0, 0) + c.console);
  EXPECT_EQ(o.exitStatus, 1);
  // Files written before the error are kept, not removed, so they are listed in the case. The
  // inputs must come through unchanged, even where a command names one of them as an output.
  Files expected = c.inputs;
  for (const auto& [name, bytes] : c.outputs) expected[name] = bytes;
  EXPECT_EQ(o.files, expected);
}

// The order of steps can be read from the results. Variable and batch file names are refused
// before any frame appears on the console. In the loop, the progress item comes first, then the
// source and the frame file are opened, and the batch block is added last. In
// FrameFileNamedLikeTheSource the console therefore shows FRAME 003, while the batch file ends
// with the block of frame 2. With JUMP_START=ON the dispatch lines are already written when the
// source turns out to be missing.
INSTANTIATE_TEST_SUITE_P(
    Failures, EndsEarly,
    ::testing::Values(
        EndCase{"MissingSource",
                {"anim"},
                {{"ANIM.KVX", crlf({"FRAMES=2", "JUMP_START=ON"})}},
                "FRAME 001\r\nERROR: Unable to open source file ANIM.000\r\n",
                // The trailer keeps the batch file runnable whatever ended the run.
                {{"ANIM.BAT", kHeader +
                                  crlf({"IF {%1}=={} GOTO Frame1", "IF {%1}=={1} GOTO Frame1",
                                        "IF {%1}=={2} GOTO Frame2", "GOTO WarningMsg"}) +
                                  trailer("1", "2", "ANIM")}},
                2},
        EndCase{"MissingNamedSource",
                {"anim"},
                {{"ANIM.KVX", crlf({"FRAMES=2", "START=2", ".000=SRC.TXT"})}},
                "FRAME 002\r\nERROR: Unable to open source file SRC.TXT\r\n",
                {{"ANIM.BAT", kHeader}},
                3},
        // The frame file may not replace the control file, whatever the
        // case of its name on disk.
        EndCase{
            "FrameFileNamedLikeTheControlFile",
            {"anim.005"},
            {{"ANIM.005", "FRAMES=5\r\n"}, {"ANIM.000", "x\r\n"}},
            frameProgress({1, 2, 3, 4, 5}) + "\r\nERROR: Unable to create frame file ANIM.005\r\n",
            {{"ANIM.001", "x\r\n"},
             {"ANIM.002", "x\r\n"},
             {"ANIM.003", "x\r\n"},
             {"ANIM.004", "x\r\n"},
             {"ANIM.BAT",
              kHeader +
                  crlf({"  copy ANIM.001 ANIM.VAR", "  ", "  copy ANIM.002 ANIM.VAR", "  ",
                        "  copy ANIM.003 ANIM.VAR", "  ", "  copy ANIM.004 ANIM.VAR", "  "})}},
            1},
        EndCase{"FrameFileNamedLikeTheControlFileInLowerCase",
                {"ANIM.002"},
                {{"anim.002", "FRAMES=2\r\n"}, {"ANIM.000", "x\r\n"}},
                frameProgress({1, 2}) + "\r\nERROR: Unable to create frame file ANIM.002\r\n",
                {{"ANIM.001", "x\r\n"},
                 {"ANIM.BAT", kHeader + crlf({"  copy ANIM.001 ANIM.VAR", "  "})}},
                1},
        // Names are compared as resolved paths, not as they are spelt.
        EndCase{
            "FrameFileNamedLikeTheControlFileThroughAFolder",
            {"anim.002"},
            {{"ANIM.002", crlf({"FRAMES=2", ".NNN=SUB\\..\\ANIM."})}, {"ANIM.000", "x\r\n"}},
            frameProgress({1, 2}) + "\r\nERROR: Unable to create frame file SUB\\..\\ANIM.002\r\n",
            {{"ANIM.001", "x\r\n"},
             {"ANIM.BAT", kHeader + crlf({"  copy SUB\\..\\ANIM.001 ANIM.VAR", "  "})}},
            2,
            {"SUB"}},
        EndCase{"BatchFileNamedLikeTheSourceThroughAFolder",
                {"anim"},
                {{"ANIM.KVX", crlf({"FRAMES=1", ".BAT=./SUB/../anim.000"})}, {"ANIM.000", "x\r\n"}},
                "\r\nERROR: Cannot create batch file ./SUB/../ANIM.000\r\n",
                {},
                2,
                {"SUB"}},
        // The source file is open for reading while the frame file is made.
        EndCase{"FrameFileNamedLikeTheSource",
                {"anim"},
                {{"ANIM.KVX", crlf({"FRAMES=3", "START=2", ".000=ANIM.003"})},
                 {"ANIM.003", "s!FRAME\r\n"}},
                "FRAME 002FRAME 003\r\nERROR: Unable to create frame file ANIM.003\r\n",
                {{"ANIM.002", "s2\r\n"},
                 {"ANIM.BAT", kHeader + crlf({"  copy ANIM.002 ANIM.VAR", "  "})}},
                3},
        EndCase{
            "FramePrefixSpellsTheSource",
            {"anim"},
            {{"ANIM.KVX", crlf({"FRAMES=1", ".000=src.001", ".NNN=SRC"})}, {"SRC.001", "s\r\n"}},
            "FRAME 001\r\nERROR: Unable to create frame file SRC.001\r\n",
            {{"ANIM.BAT", kHeader}},
            3},
        // The batch file stays open for writing through the loop.
        EndCase{"FrameFileNamedLikeTheBatchFile",
                {"anim"},
                {{"ANIM.KVX", crlf({"FRAMES=2", ".BAT=ANIM.002"})}, {"ANIM.000", "x\r\n"}},
                "FRAME 001FRAME 002\r\nERROR: Unable to create frame file ANIM.002\r\n",
                {{"ANIM.001", "x\r\n"},
                 {"ANIM.002", kHeader + crlf({"  copy ANIM.001 ANIM.VAR", "  "})}},
                2},
        // An empty prefix gives ".001", which is no valid name.
        EndCase{"EmptyFramePrefix",
                {"anim"},
                {{"ANIM.KVX", crlf({"FRAMES=1", ".NNN="})}, {"ANIM.000", "x\r\n"}},
                "FRAME 001\r\nERROR: Unable to create frame file .001\r\n",
                {{"ANIM.BAT", kHeader}},
                2},
        EndCase{"FrameFileInAMissingFolder",
                {"anim"},
                {{"ANIM.KVX", crlf({"FRAMES=1", ".NNN=NOPE\\F"})}, {"ANIM.000", "x\r\n"}},
                "FRAME 001\r\nERROR: Unable to create frame file NOPE\\F.001\r\n",
                {{"ANIM.BAT", kHeader}},
                2},
        EndCase{"BatchFileInAMissingFolder",
                {"anim"},
                {{"ANIM.KVX", crlf({"FRAMES=1", ".BAT=NOPE\\RUN"})}, {"ANIM.000", "x\r\n"}},
                "\r\nERROR: Cannot create batch file NOPE\\RUN.BAT\r\n",
                {},
                2},
        EndCase{"BatchFileNamedLikeTheControlFile",
                {"anim"},
                {{"ANIM.KVX", crlf({"FRAMES=1", ".BAT=anim.kvx"})}, {"ANIM.000", "x\r\n"}},
                "\r\nERROR: Cannot create batch file ANIM.KVX\r\n",
                {},
                2},
        EndCase{"BatchFileNamedLikeTheControlFileInLowerCase",
                {"anim"},
                {{"anim.kvx", crlf({"FRAMES=1", ".BAT=ANIM.KVX"})}, {"ANIM.000", "x\r\n"}},
                "\r\nERROR: Cannot create batch file ANIM.KVX\r\n",
                {},
                2},
        EndCase{"BatchFileNamedLikeTheSource",
                {"anim"},
                {{"ANIM.KVX", crlf({"FRAMES=1", ".BAT=ANIM.000"})}, {"anim.000", "x\r\n"}},
                "\r\nERROR: Cannot create batch file ANIM.000\r\n",
                {},
                2},
        EndCase{"BatchFileNamedLikeANamedSource",
                {"anim"},
                {{"ANIM.KVX", crlf({"FRAMES=1", ".000=SRC.TXT", ".BAT=SRC.TXT"})},
                 {"SRC.TXT", "x\r\n"}},
                "\r\nERROR: Cannot create batch file SRC.TXT\r\n",
                {},
                3},
        // Running the batch file would overwrite the file the variable file
        // names, so no input may be it: the run ends before anything is
        // written, an older batch file included.
        EndCase{"VariableFileNamedLikeTheControlFile",
                {"anim"},
                {{"ANIM.KVX", crlf({"FRAMES=1", ".VAR=anim.kvx"})},
                 {"ANIM.000", "x\r\n"},
                 {"ANIM.BAT", "old\r\n"}},
                "\r\nERROR: Cannot use variable file ANIM.KVX\r\n",
                {},
                2},
        EndCase{"VariableFileNamedLikeTheControlFileThroughAFolder",
                {"anim"},
                {{"anim.kvx", crlf({"FRAMES=1", ".VAR=SUB\\..\\ANIM.KVX"})},
                 {"ANIM.000", "x\r\n"}},
                "\r\nERROR: Cannot use variable file SUB\\..\\ANIM.KVX\r\n",
                {},
                2,
                {"SUB"}},
        EndCase{"VariableFileNamedLikeTheSource",
                {"anim"},
                {{"ANIM.KVX", crlf({"FRAMES=1", ".000=SRC", ".VAR=SRC.000"})},
                 {"src.000", "x\r\n"}},
                "\r\nERROR: Cannot use variable file SRC.000\r\n",
                {},
                3},
        EndCase{"VariableFileNamedLikeTheBatchFile",
                {"anim"},
                {{"ANIM.KVX", crlf({"FRAMES=1", ".BAT=RUN", ".VAR=./RUN.BAT"})},
                 {"ANIM.000", "x\r\n"}},
                "\r\nERROR: Cannot use variable file ./RUN.BAT\r\n",
                {},
                3},
        // Frame 2 is rendered; an older ANIM.002 stays as it was.
        EndCase{"VariableFileNamedLikeARenderedFrameFile",
                {"anim"},
                {{"ANIM.KVX", crlf({"FRAMES=3", ".VAR=ANIM.002"})},
                 {"ANIM.000", "x\r\n"},
                 {"ANIM.002", "old\r\n"}},
                "\r\nERROR: Cannot use variable file ANIM.002\r\n",
                {},
                2},
        EndCase{"VariableFileNamedLikeAFrameFileWithZip",
                {"anim"},
                {{"ANIM.KVX", crlf({"FRAMES=3", "START=3", "ZIP=ON", ".NNN=F", ".VAR=f.003"})},
                 {"ANIM.000", "x\r\n"}},
                "\r\nERROR: Cannot use variable file F.003\r\n",
                {},
                5},
        // With ZIP=ON the batch file deletes the variable file before each
        // frame is taken out of the archive: the archive is refused too.
        EndCase{"VariableFileNamedLikeTheArchive",
                {"anim"},
                {{"ANIM.KVX", crlf({"FRAMES=3", "ZIP=ON", ".VAR=anim.zip"})},
                 {"ANIM.000", "x\r\n"},
                 {"ANIM.ZIP", "an earlier run's frames"}},
                "\r\nERROR: Cannot use variable file ANIM.ZIP\r\n",
                {},
                3},
        // Without a source file on disk the batch file takes the name; the
        // source open then finds it open for writing.
        EndCase{"BatchFileNamedLikeAMissingSource",
                {"anim"},
                {{"ANIM.KVX", crlf({"FRAMES=1", ".BAT=ANIM.000"})}},
                "FRAME 001\r\nERROR: Unable to open source file ANIM.000\r\n",
                {{"ANIM.000", kHeader}},
                2}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

// A frame file named through the parent folder, spelt in another case than
// the current folder is, still names the control file and is refused.
TEST(EarlyEnd, FrameFileNamedLikeTheControlFileInAnotherSpelling) {
  // The run starts inside the folder work, and its prefix leaves that folder and enters it again
  // as WORK. For frame 2 the path leads back to work/ANIM.002, the control file. A plain
  // comparison of the texts "anim.002" and "..\\WORK\\ANIM.002" would not notice this.
  Invocation inv;
  inv.arguments = {"anim.002"};
  inv.inputs = {{"work/ANIM.002", crlf({"FRAMES=2", ".NNN=..\\WORK\\ANIM."})},
                {"work/ANIM.000", "x\r\n"}};
  inv.folders = {"work"};
  inv.workingFolder = "work";
  Outcome o = run(inv);
  EXPECT_EQ(o.console, parsedRun(2, 0, 0) + frameProgress({1, 2}) +
                           "\r\nERROR: Unable to create frame file ..\\WORK\\ANIM.002\r\n");
  // Frame 1 uses the same detour and is accepted, so the detour itself is no error. Its file lands
  // in work, while the batch file repeats the path as it was given, in upper case.
  Files expected = inv.inputs;
  expected["work/ANIM.001"] = "x\r\n";
  expected["work/ANIM.BAT"] = kHeader + crlf({"  copy ..\\WORK\\ANIM.001 ANIM.VAR", "  "});
  EXPECT_EQ(o.files, expected);
}

// Extensions have three digits, and the helper extension() turns 1000 into "000", the extension of
// the template. The run has to end after frame 999, with ANIM.000 unchanged and the exact set of
// 999 frame files beside it.
TEST(LargeFrameCounts, FramesAbove999AreNeverRendered) {
  const Files inputs = {{"ANIM.KVX", crlf({"ERRORS=OFF", "FRAMES=1000"})},
                        {"ANIM.000", "!FRAME\r\n"}};
  Outcome o = run({"anim"}, inputs);
  std::vector<int> frames;
  Files expected = inputs;
  std::string batch = kHeader;
  for (int frame = 1; frame <= 999; ++frame) {
    frames.push_back(frame);
    const std::string file = "ANIM." + extension(frame);
    expected[file] = std::to_string(frame) + "\r\n";
    batch += crlf({"  copy " + file + " ANIM.VAR", "  "});
  }
  expected["ANIM.BAT"] = batch;
  // The rejected value is on the last of the two control lines, so no further dot comes between
  // the message and the sorting text. The long progress text also covers many line wraps.
  EXPECT_EQ(o.console, parsingDots(2) + "\r\nERROR, LINE 2 \r\n" +
                           "Number of frames must be between 1 and 999, inclusive.\r\n" +
                           "\r\nSorting keyframed variables\r\nInitializing\r\n" +
                           frameProgress(frames) + kRunComplete);
  EXPECT_EQ(o.files, expected);
}

// Here the lowered limit must show in the batch file too. The frame count is refused with a
// message but kept under ERRORS=OFF, and STOP=32767 passes without a message of its own.
TEST(LargeFrameCounts, StopFramePastTheLastNameIsLoweredTo999) {
  // A 16-bit frame count of 32767 would never let the frame counter pass
  // the stop frame; the run ends after frame 999 as if STOP=999.
  const Files inputs = {{"ANIM.KVX", crlf({"ERRORS=OFF", "FRAMES=32767", "STOP=32767", "START=998",
                                           "JUMP_START=ON"})},
                        {"ANIM.000", "!FRAME\r\n"}};
  Outcome o = run({"anim"}, inputs);
  // The three dots after the message belong to the STOP, START and JUMP_START lines, none of which
  // reports an error.
  EXPECT_EQ(o.console, parsingDots(2) + "\r\nERROR, LINE 2 \r\n" +
                           "Number of frames must be between 1 and 999, inclusive.\r\n..." +
                           "\r\nSorting keyframed variables\r\nInitializing\r\n" +
                           "FRAME 998FRAME 999" + kRunComplete);
  Files expected = inputs;
  expected["ANIM.998"] = "998\r\n";
  expected["ANIM.999"] = "999\r\n";
  // The trailer gives 999 as the last frame, not the 32767 of the control file, so the range shown
  // to the user matches the labels. This differs from a START below 1, which the trailer repeats
  // unchanged.
  expected["ANIM.BAT"] =
      kHeader +
      crlf({"IF {%1}=={} GOTO Frame998", "IF {%1}=={998} GOTO Frame998",
            "IF {%1}=={999} GOTO Frame999", "GOTO WarningMsg", ":Frame998",
            "  copy ANIM.998 ANIM.VAR", "  ", "  if {%2}=={998} goto Done", ":Frame999",
            "  copy ANIM.999 ANIM.VAR", "  ", "  if {%2}=={999} goto Done"}) +
      trailer("998", "999", "ANIM");
  EXPECT_EQ(o.files, expected);
}

}  // namespace
}  // namespace kvx::e2e
