// The front end of a run: banner, usage, control-file naming, the parse and
// its diagnostics, and the frame-range check.
#include <gtest/gtest.h>

#include "tests/support/harness.h"

namespace kvx::e2e {
namespace {

// Starts kvx on small control files and compares the whole console, byte for byte, with text
// joined from the pieces it should consist of. The expected text follows the run's own order:
// banner, parse dots, then either an error that ends the run or the engine lines and the frame
// progress. parsingDots already opens with the banner, so a test uses either that or banner(), not
// both. The files left behind show how far a run came: one stopped by the parse or the range check
// leaves its inputs alone, a finished one adds frame files and a batch file.
const std::string kRule(35, '\xC4');

// The closing rule is part of the expected text, and the -q form of usage leaves it out along with
// the banner.
std::string usage() {
  return banner() + crlf({"USAGE: KVX [filename]", "  Where the filename is the name of",
                          "  a KVX control file. Refer to the",
                          "  documentation for information on",
                          "  control file commands or send $15",
                          "  to the address above for a disk", "  and printed documentation.",
                          kRule});
}

// The console after a parse that passed the frame range, up to the batch
// header: the progress lines of the key sort and the start state.
std::string engineLines(std::string_view sortDots, std::string_view initDots) {
  // The leading CR LF ends the row of parse dots, so this text goes straight after parsingDots(n).
  // The views are turned into strings because a string and a string_view do not join with +.
  return "\r\nSorting keyframed variables" + std::string(sortDots) + "\r\nInitializing" +
         std::string(initDots) + "\r\n";
}

// An argument of blanks alone counts as no argument. Asking for nothing is not an error here, so
// the status is 0, unlike the 1 of a control file that cannot be opened.
TEST(FrontEnd, NoArgumentPrintsTheUsageText) {
  for (const auto& arguments : {std::vector<std::string>{}, std::vector<std::string>{"   "}}) {
    Outcome o = run(arguments, {});
    EXPECT_EQ(o.console, usage());
    EXPECT_EQ(o.exitStatus, 0);
    EXPECT_TRUE(o.files.empty());
  }
}

// The message carries no line end, since the test adds it through crlf.
struct OpenCase {
  std::vector<std::string> arguments;
  const char* message;
};

TEST(FrontEnd, ControlFileThatCannotBeOpenedIsNamedAsOpened) {
  // Under the 8.3 rules MYANIMATION.KVX and ANIM.KVX.OLD are no valid names;
  // a drive letter names no drive on this host.
  const OpenCase cases[] = {
      {{"anim"}, "ERROR: Unable to open ANIM.KVX"},
      {{"MyAnimation"}, "ERROR: Unable to open MYANIMATION.KVX"},
      {{"anim.kvx.old"}, "ERROR: Unable to open ANIM.KVX.OLD"},
      {{"C:\\PROJ.V2\\ANIM"}, "ERROR: Unable to open C:\\PROJ.V2\\ANIM.KVX"},
      {{"two", "words"}, "ERROR: Unable to open TWO WORDS.KVX"},
  };
  for (const OpenCase& c : cases) {
    // ANIM.KVX.OLD really exists in the folder, so the third case proves that the name is refused
    // for its form and not because the file is missing.
    Outcome o = run(c.arguments, {{"ANIM.KVX.OLD", "FRAMES=1\r\n"}});
    EXPECT_EQ(o.console, banner() + crlf({c.message})) << c.arguments[0];
    EXPECT_EQ(o.exitStatus, 1);
    // The one file is the input: a run that cannot open its control file creates nothing.
    EXPECT_EQ(o.files.size(), 1u);
  }
}

// Only the stem ANIM is kept for the source, frame and batch files. The given extension replaces
// .KVX for the control file itself and appears in no other name.
TEST(FrontEnd, ArgumentWithExtensionNamesTheOtherFilesAfterItsStem) {
  Outcome o = run({"anim.ctl"}, {{"ANIM.CTL", "FRAMES=1\r\n"}, {"ANIM.000", "x\r\n"}});
  EXPECT_EQ(o.console, parsingDots(1) + engineLines("", "") +
                           "FRAME 001\r\nKVX run complete.\r\n");
  EXPECT_EQ(o.files["ANIM.001"], "x\r\n");
  // The last line is the frame's COMMAND line: its two-space indent is written even when the
  // control file sets no command.
  EXPECT_EQ(o.files["ANIM.BAT"],
            crlf({"@echo off", "REM KVX Kavex animation file", "  copy ANIM.001 ANIM.VAR", "  "}));
  // Two inputs, one frame file and the batch file. Indexing the map adds an entry for a missing
  // name, so this count proves that nothing extra was written only together with the content
  // checks above it.
  EXPECT_EQ(o.files.size(), 4u);
}

// Input names are matched in any case, while the files the run creates get upper-case names
// whatever the case of the argument or of the inputs.
TEST(FrontEnd, ControlFileIsFoundIgnoringCase) {
  Outcome o = run({"Anim"}, {{"anim.kvx", "frames=1\r\n"}, {"anim.000", "x\r\n"}});
  EXPECT_EQ(o.console, parsingDots(1) + engineLines("", "") +
                           "FRAME 001\r\nKVX run complete.\r\n");
  EXPECT_EQ(o.files["ANIM.001"], "x\r\n");
  // Uses count because indexing would create the entry and hide a missing batch file.
  EXPECT_TRUE(o.files.count("ANIM.BAT"));
}

// File names in the outcome are relative to the scratch folder, not to WORK. ANIM.001 without a
// folder therefore shows that the frame was written one level above the folder kvx started in.
TEST(FrontEnd, ParentFolderNameNamesTheFilesBesideTheControlFile) {
  // ..\ANIM opens ..\ANIM.KVX, and its other files lie beside it.
  Invocation inv;
  inv.arguments = {"..\\anim"};
  inv.inputs = {{"ANIM.KVX", "FRAMES=1\r\n"}, {"ANIM.000", "x\r\n"}};
  inv.workingFolder = "WORK";
  Outcome o = run(inv);
  EXPECT_EQ(o.console, parsingDots(1) + engineLines("", "") + "FRAME 001" + kRunComplete);
  EXPECT_EQ(o.files["ANIM.001"], "x\r\n");
  // The batch file keeps the folder prefix in both names, so its copy commands work from the
  // folder in which the run started.
  EXPECT_EQ(o.files["ANIM.BAT"], crlf({"@echo off", "REM KVX Kavex animation file",
                                       "  copy ..\\ANIM.001 ..\\ANIM.VAR", "  "}));
  EXPECT_EQ(o.files.size(), 4u);
}
// The name becomes part of the test's name, so it must be unique in the list and hold only letters
// and digits.
struct DiagnosticCase {
  const char* name;
  std::string control;
  std::string console;  // after the banner
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DiagnosticCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const DiagnosticCase& c, std::ostream* os) { *os << c.name; }

class Diagnostics : public ::testing::TestWithParam<DiagnosticCase> {};

// No case supplies ANIM.000, as each run must end before a source file is needed.
TEST_P(Diagnostics, ReportEachMessageWithItsClass) {
  const DiagnosticCase& c = GetParam();
  Outcome o = run({"anim"}, {{"ANIM.KVX", c.control}});
  EXPECT_EQ(o.console, banner() + c.console) << c.name;
  // The expected status is worked out from the text the run printed, which the check before has
  // already compared, so the cases carry no status of their own.
  EXPECT_EQ(o.exitStatus, statusFor(o.console)) << c.name;
  EXPECT_EQ(o.files.size(), 1u) << c.name;  // nothing written but the input
}

INSTANTIATE_TEST_SUITE_P(
    Messages, Diagnostics,
    ::testing::Values(
        DiagnosticCase{"EmptyFile", "", "ParsingERROR: Start frame follows stop frame.\r\n"},
        DiagnosticCase{"NoFrames", crlf({"", "   ", "/ comment", "/* block"}),
                       "Parsing....ERROR: Start frame follows stop frame.\r\n"},
        DiagnosticCase{"CommandExpected", crlf({"FRAMES=1", "render */"}),
                       "Parsing.." + heading(2) + "Command expected!\r\n"},
        DiagnosticCase{"TabIndentedLine", crlf({"\tFRAMES=1"}),
                       "Parsing." + heading(1) + "Unknown command \"\tFRAMES\"\r\n"},
        DiagnosticCase{"UnknownCommand", crlf({"frame=10"}),
                       "Parsing." + heading(1) + "Unknown command \"FRAME\"\r\n"},
        DiagnosticCase{"EmptyCommandWord", crlf({"="}),
                       "Parsing." + heading(1) + "Unknown command \"\"\r\n"},
        DiagnosticCase{"ErrorsOn", crlf({"ERRORS=ON"}),
                       "Parsing." + heading(1) + "ERRORS= command only accepts OFF as a parameter.\r\n"},
        DiagnosticCase{"FramesZero", crlf({"FRAMES=0"}),
                       "Parsing." + heading(1) +
                           "Number of frames must be between 1 and 999, inclusive.\r\n"},
        DiagnosticCase{"FramesNotANumber", crlf({"FRAMES=ABC"}),
                       "Parsing." + heading(1) +
                           "Number of frames must be between 1 and 999, inclusive.\r\n"},
        DiagnosticCase{"FramesOversizedKeepsZero", crlf({"FRAMES=32768"}),
                       "Parsing." + heading(1) +
                           "Number of frames must be between 1 and 999, inclusive.\r\n"},
        DiagnosticCase{"FramesEmpty", crlf({"FRAMES="}),
                       "Parsing." + heading(1) +
                           "Number of frames must be between 1 and 999, inclusive.\r\n"},
        DiagnosticCase{"StartZero", crlf({"START=0"}),
                       "Parsing." + heading(1) + "Invalid start frame.\r\n"},
        DiagnosticCase{"StopNegative", crlf({"STOP=-4"}),
                       "Parsing." + heading(1) + "Invalid stop frame.\r\n"},
        DiagnosticCase{"SkipZero", crlf({"SKIP=0.4"}),
                       "Parsing." + heading(1) + "Invalid frame-skip value.\r\n"},
        DiagnosticCase{"VarCharTwo", crlf({"VAR_CHAR=##"}),
                       "Parsing." + heading(1) + "Variable indicator must be a single character.\r\n"},
        DiagnosticCase{"CommandVar", crlf({"COMMAND_VAR=OFF"}),
                       "Parsing." + heading(1) +
                           "The COMMAND_VAR= command only accepts ON as a parameter.\r\n"},
        DiagnosticCase{"JumpStart", crlf({"JUMP_START=YES"}),
                       "Parsing." + heading(1) +
                           "The JUMP_START= command only accepts ON as a parameter.\r\n"},
        DiagnosticCase{"Zip", crlf({"ZIP="}),
                       "Parsing." + heading(1) + "The ZIP= command only accepts ON as a parameter.\r\n"},
        DiagnosticCase{"ErrorBeforeErrorsOffEndsTheRun",
                       crlf({"FRAMES=1", "", "FRAME=1", "", "ERRORS=OFF"}),
                       "Parsing..." + heading(3) + "Unknown command \"FRAME\"\r\n"},
        // With ERRORS=OFF first every error is reported and the run goes on;
        // the dots go on on the line after each message.
        DiagnosticCase{"ErrorsOffGoesOn",
                       crlf({"ERRORS=OFF", "FRAME=1", "ERRORS=XYZ", "FRAMES=10", "START=11"}),
                       "Parsing.." + heading(2) + "Unknown command \"FRAME\"\r\n." + heading(3) +
                           "ERRORS= command only accepts OFF as a parameter.\r\n.."
                           "ERROR: Start frame follows stop frame.\r\n"},
        DiagnosticCase{"ErrorsOffStillEndsOnCommandExpected", crlf({"ERRORS=OFF", "HELLO"}),
                       "Parsing.." + heading(2) + "Command expected!\r\n"},
        // VAR_CHAR=## is stored after its message: no later line is then a
        // variable definition.
        DiagnosticCase{"TwoCharacterIndicator", crlf({"ERRORS=OFF", "VAR_CHAR=##", "##X 1 0"}),
                       "Parsing.." + heading(2) +
                           "Variable indicator must be a single character.\r\n." + heading(3) +
                           "Command expected!\r\n"},
        // ... and a line that the indicator "!" would make a definition is
        // then a command.
        DiagnosticCase{"RefusedIndicatorIsStored", crlf({"ERRORS=OFF", "VAR_CHAR=##", "!X 1 0"}),
                       "Parsing.." + heading(2) +
                           "Variable indicator must be a single character.\r\n." + heading(3) +
                           "Command expected!\r\n"},
        // The variable test comes first: after VAR_CHAR=C a COMMAND= line
        // is a variable definition.
        DiagnosticCase{"IndicatorLetter", crlf({"VAR_CHAR=c", "COMMAND=RENDER"}),
                       "Parsing.." + heading(2) +
                           "Incomplete keyframed variable definition (requires 2 parameters).\r\n"},
        DiagnosticCase{"StartAfterStop", crlf({"FRAMES=10", "START=11"}),
                       "Parsing..ERROR: Start frame follows stop frame.\r\n"},
        DiagnosticCase{"StartOutOfRange", crlf({"FRAMES=10", "START=11", "STOP=12"}),
                       "Parsing...ERROR: Start frame is out of range.\r\n"},
        DiagnosticCase{"StopOutOfRange", crlf({"FRAMES=10", "START=1", "STOP=12"}),
                       "Parsing...ERROR: Stop frame is out of range.\r\n"},
        // An oversized number after FRAMES=100 leaves 100 and reports nothing.
        DiagnosticCase{"OversizedKeepsEarlierValue", crlf({"FRAMES=100", "FRAMES=32768", "START=101"}),
                       "Parsing...ERROR: Start frame follows stop frame.\r\n"},
        // After a warning on the last line the frame-range error starts a row.
        DiagnosticCase{"RangeErrorAfterWarning", crlf({"!R REP 0 1 2 1 0", "!R REP 0 1 2 1 0"}),
                       "Parsing.." + heading(2) +
                           "WARNING: Repeating variable !R defined more than once.\r\n"
                           "ERROR: Start frame follows stop frame.\r\n"}),
    [](const ::testing::TestParamInfo<DiagnosticCase>& info) { return info.param.name; });

TEST(FrontEnd, ParsingDotsWrapAtTheEightiethColumn) {
  std::string control;
  for (int i = 0; i < 200; ++i) control += "\r\n";
  Outcome o = run({"anim"}, {{"ANIM.KVX", control}});
  // "Parsing" takes 7 columns, so the first row holds 73 dots, the second 80 and the third 47,
  // which makes 200, one for each blank line. The message needs 38 columns.
  const std::string dots = "Parsing" + std::string(73, '.') + "\r\n" + std::string(80, '.') +
                           "\r\n" + std::string(47, '.');
  // The message does not fit the 33 columns left, so it starts a row.
  EXPECT_EQ(o.console, banner() + dots + "\r\nERROR: Start frame follows stop frame.\r\n");
}

TEST(FrontEnd, LineCountStaysAt32767PastThatManyLines) {
  // The 16-bit count overflows on line 32768: that line and every later one
  // are reported as line 32767.
  std::string control;
  // The faulty line is number 32769. The dots still count all 32769 lines, while the heading shows
  // the capped 32767.
  for (int i = 0; i < 32768; ++i) control += "\r\n";
  control += "FRAME=1\r\n";
  Outcome o = run({"anim"}, {{"ANIM.KVX", control}});
  EXPECT_EQ(o.console, parsingDots(32769) + heading(32767) + "Unknown command \"FRAME\"\r\n");
  EXPECT_EQ(o.exitStatus, 1);
}

// START=999 keeps the run to a single rendered frame. A frame 1000 would show up as a second FRAME
// entry in the progress.
TEST(FrontEnd, ErrorsOffLetsFrameCountsThroughUpTo999Only) {
  // FRAMES=1000 stays under ERRORS=OFF and passes the range check; frames
  // above 999 are never rendered.
  Outcome o = run({"anim"},
                  {{"ANIM.KVX", crlf({"ERRORS=OFF", "FRAMES=1000", "START=999", "JUMP_START=ON"})},
                   {"ANIM.000", "!frame\r\n"}});
  EXPECT_EQ(o.console, parsingDots(2) + heading(2) +
                           "Number of frames must be between 1 and 999, inclusive.\r\n.." +
                           engineLines("", "") + "FRAME 999\r\nKVX run complete.\r\n");
  // !frame in the source is replaced by the frame's number.
  EXPECT_EQ(o.files["ANIM.999"], "999\r\n");
  // The source shares the three-digit naming of the frame files, so its bytes are checked to show
  // that no frame was written over it.
  EXPECT_EQ(o.files["ANIM.000"], "!frame\r\n");
  const std::string& batch = o.files["ANIM.BAT"];
  // The text is searched for as one piece: GOTO WarningMsg directly after the line for 999 proves
  // that no dispatch line for frame 1000 lies between them.
  EXPECT_NE(batch.find("IF {%1}=={999} GOTO Frame999\r\nGOTO WarningMsg\r\n"), std::string::npos);
  // The range the batch file tells its user also stops at 999, though FRAMES holds 1000.
  EXPECT_NE(batch.find("  echo through 999 only.\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kvx::e2e
