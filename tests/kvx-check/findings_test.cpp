// Every finding of kvx-check on a small control file and template: the
// exact report and the exit status, and nothing written in the folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kvx-check/check_run.h"
#include "tests/support/harness.h"

namespace kvx::e2e {
namespace {

// Lines joined, each followed by LF.
std::string report(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view line : lines) {
    out += line;
    out += '\n';
  }
  return out;
}

// Runs kvx-check on `inputs`, with `programs` in a folder first on PATH, and
// checks that the folder holds exactly what it held before.
Outcome check(const std::vector<std::string>& arguments, const Files& inputs,
              const Files& programs = {}, const std::vector<std::string>& environment = {}) {
  Invocation invocation = kvxCheck(arguments, inputs);
  invocation.environment = environment;
  Files expected = inputs;
  if (!programs.empty()) {
    invocation.folders = {"bin"};
    invocation.pathFolder = "bin";
    for (const auto& [name, bytes] : programs) {
      invocation.programs["bin/" + name] = bytes;
      expected["bin/" + name] = bytes;
    }
  }
  Outcome outcome = run(invocation);
  EXPECT_EQ(outcome.files, expected) << "kvx-check wrote or changed a file";
  return outcome;
}

// The run's own message, at its column, with the nearest command word; the note
// tells where a run would stop.
TEST(KvxCheckFindings, RunDiagnosticWithNearestCommand) {
  const Files inputs = {{"a.kvx", crlf({"FRAMS=60", "FRAMES=2", "!X 1 0", "!X 2 1"})},
                        {"a.000", crlf({"!X"})}};
  const Outcome o = check({"a.kvx"}, inputs);
  EXPECT_EQ(o.console, report({"a.kvx:1:1: error: Unknown command \"FRAMS\" (did you mean FRAMES=?) [KVX002]",
                      "FRAMS=60",
                      "^~~~~~",
                      "a.kvx:1: note: a run stops at this line; the check reads on [KVX201]",
                      "a.kvx: 1 error, 0 warnings"}));
  EXPECT_EQ(o.exitStatus, 1);
}

// Characters after a number that the number reader ignores: 3O read as 3, 4,5
// as 4, 1.2.3 as 1.2; a word that is no number reads as 0.
TEST(KvxCheckFindings, NumbersWithIgnoredCharacters) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=3O", "!X 1 4,5", "!X 3 1.2.3", "SKIP=ONE"})},
                        {"a.000", crlf({"!X"})}};
  const Outcome o = check({"a.kvx"}, inputs);
  EXPECT_EQ(o.console, report({"a.kvx:1:9: warning: the number \"3O\" reads as 3: the characters \"O\" after it are ignored [KVX105]",
                      "FRAMES=3O",
                      "        ^",
                      "a.kvx:2:7: warning: the number \"4,5\" reads as 4: the characters \",5\" after it are ignored [KVX105]",
                      "!X 1 4,5",
                      "      ^~",
                      "a.kvx:3:9: warning: the number \"1.2.3\" reads as 1.2: the characters \".3\" after it are ignored [KVX105]",
                      "!X 3 1.2.3",
                      "        ^~",
                      "a.kvx:4:6: error: Invalid frame-skip value. [KVX007]",
                      "SKIP=ONE",
                      "     ^~~",
                      "a.kvx:4: note: a run stops at this line; the check reads on [KVX201]",
                      "a.kvx:4:6: warning: \"ONE\" is not a number: it reads as 0 [KVX104]",
                      "SKIP=ONE",
                      "     ^~~",
                      "a.kvx: 1 error, 4 warnings"}));
  EXPECT_EQ(o.exitStatus, 1);
}

// Numbers that do not fit: the run keeps the value it had, without a word.
TEST(KvxCheckFindings, NumbersTheRunIgnores) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=5", "FRAMES=40000", "!X 1 1E400", "!X 5 1", "!R REP 0 10 70000 1 0"})},
                        {"a.000", crlf({"!X !R"})}};
  const Outcome o = check({"a.kvx"}, inputs);
  EXPECT_EQ(o.console, report({"a.kvx:2:8: warning: the number \"40000\" does not fit -32768 to 32767: the run ignores it and keeps the value it had before [KVX102]",
                      "FRAMES=40000",
                      "       ^~~~~",
                      "a.kvx:3:6: warning: the number \"1E400\" cannot be read: the run ignores it and keeps the value it had before [KVX101]",
                      "!X 1 1E400",
                      "     ^~~~~",
                      "a.kvx:5:13: warning: the number \"70000\" does not fit -32768 to 32767: the run ignores it and keeps the value it had before [KVX102]",
                      "!R REP 0 10 70000 1 0",
                      "            ^~~~~",
                      "a.kvx: 0 errors, 3 warnings"}));
  EXPECT_EQ(o.exitStatus, 0);
}

// A tab before the first word (of a variable line, of a command), a tab between
// words, and another control byte.
TEST(KvxCheckFindings, TabsAndControlBytes) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=2", "\t!X 1 0", "!X\t2 1", "!Y 1 \x01""", "\tSKIP=1"})},
                        {"a.000", crlf({"!X !Y"})}};
  const Outcome o = check({"a.kvx"}, inputs);
  EXPECT_EQ(o.console, report({"a.kvx:2:1: error: Command expected! [KVX001]",
                      "\t!X 1 0",
                      "^~~",
                      "a.kvx:2: note: a run stops at this line; the check reads on [KVX201]",
                      "a.kvx:2:1: warning: a tab (code 9) before the first word is not a blank and is not trimmed: the line begins with the word \"\\t!X\", which is neither a command nor a variable [KVX106]",
                      "\t!X 1 0",
                      "^",
                      "a.kvx:3:1: error: Incomplete keyframed variable definition (requires 2 parameters). [KVX013]",
                      "!X\t2 1",
                      "^~~~",
                      "a.kvx:3:3: warning: a tab (code 9) is not a blank: it does not separate words and stays part of \"!X\\t2\" [KVX106]",
                      "!X\t2 1",
                      "  ^",
                      "a.kvx:3:1: warning: the variable !X\t2 is never used: neither the template a.000 nor the render command holds its marker [KVX109]",
                      "!X\t2 1",
                      "^~~~",
                      "a.kvx:4:6: warning: \"\\x01\" is not a number: it reads as 0 [KVX104]",
                      "!Y 1 \xE2\x98\xBA",
                      "     ^",
                      "a.kvx:4:6: warning: a control byte (code 1) is not a blank: it does not separate words and stays part of \"\\x01\" [KVX106]",
                      "!Y 1 \xE2\x98\xBA",
                      "     ^",
                      "a.kvx:5:1: error: Unknown command \"\tSKIP\" (did you mean SKIP=?) [KVX002]",
                      "\tSKIP=1",
                      "^~~~~~",
                      "a.kvx:5:1: warning: a tab (code 9) before the first word is not a blank and is not trimmed: the line begins with the word \"\\tSKIP=1\", which is neither a command nor a variable [KVX106]",
                      "\tSKIP=1",
                      "^",
                      "a.000:1:1: warning: the marker !X names no variable: it stays in the frame file as it is (did you mean !Y?) [KVX107]",
                      "!X !Y",
                      "^~",
                      "a.kvx: 3 errors, 7 warnings"}));
  EXPECT_EQ(o.exitStatus, 1);
}

// A name defined on one line only, one exchange away from another.
TEST(KvxCheckFindings, MisspeltVariableName) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=10", "!CAMX 1 0", "!CAMX 10 10", "!CMAX 5 3"})},
                        {"a.000", crlf({"!CAMX !CMAX"})}};
  const Outcome o = check({"a.kvx"}, inputs);
  EXPECT_EQ(o.console, report({"a.kvx:4:1: warning: the variable !CMAX is defined on this line only, and its name is 1 edit from !CAMX (line 2): a misspelt name makes a new variable [KVX110]",
                      "!CMAX 5 3",
                      "^~~~~",
                      "a.kvx: 0 errors, 1 warning"}));
  EXPECT_EQ(o.exitStatus, 0);
}

// A key before frame 1 with no key at frame 1, and a key after the stop frame.
TEST(KvxCheckFindings, KeysOutsideTheFrameRange) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=10", "!X 0 5", "!X 20 9", "!Y 1 0", "!Y 0 3", "!Y 10 2"})},
                        {"a.000", crlf({"!X !Y"})}};
  const Outcome o = check({"a.kvx"}, inputs);
  EXPECT_EQ(o.console, report({"a.kvx:2:4: warning: the key at frame 0 lies before frame 1: with no key at frame 1 the variable holds its lowest key's value up to its next key, without moving between them [KVX112]",
                      "!X 0 5",
                      "   ^",
                      "a.kvx:2:1: warning: the keyframed variable !X shows the same value 5 at every rendered frame, although its keys differ [KVX113]",
                      "!X 0 5",
                      "^~",
                      "a.kvx:3:4: warning: the key at frame 20 lies after the stop frame 10 and is never reached: the values only move toward it [KVX111]",
                      "!X 20 9",
                      "   ^~",
                      "a.kvx:5:4: warning: the key at frame 0 lies before frame 1: the key at frame 1 starts the variable, and this one is never used [KVX112]",
                      "!Y 0 3",
                      "   ^",
                      "a.kvx: 0 errors, 4 warnings"}));
  EXPECT_EQ(o.exitStatus, 0);
}

// Keys that differ, but every rendered frame shows the same value.
TEST(KvxCheckFindings, VariableThatNeverChangesWhereRendered) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=20", "START=10", "!X 1 0", "!X 5 4"})},
                        {"a.000", crlf({"!X"})}};
  const Outcome o = check({"a.kvx"}, inputs);
  EXPECT_EQ(o.console, report({"a.kvx:3:1: warning: the keyframed variable !X shows the same value 4 at every rendered frame, although its keys differ [KVX113]",
                      "!X 1 0",
                      "^~",
                      "a.kvx: 0 errors, 1 warning"}));
  EXPECT_EQ(o.exitStatus, 0);
}

// A marker with no variable stays in the frame file; the nearest name is
// offered.
TEST(KvxCheckFindings, MarkerThatNamesNoVariable) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=2", "!CAMX 1 0"})},
                        {"a.000", crlf({"camera !camx", "look_at !CAMQ", "x != y"})}};
  const Outcome o = check({"a.kvx"}, inputs);
  EXPECT_EQ(o.console, report({"a.000:2:9: warning: the marker !CAMQ names no variable: it stays in the frame file as it is (did you mean !CAMX?) [KVX107]",
                      "look_at !CAMQ",
                      "        ^~~~~",
                      "a.kvx: 0 errors, 1 warning"}));
  EXPECT_EQ(o.exitStatus, 0);
}

// With VAR_CHAR=# every #declare of a scene looks like a marker: told once,
// with its count.
TEST(KvxCheckFindings, MarkerNamingNoVariableToldOnce) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=2", "VAR_CHAR=#", "#X 1 0"})},
                        {"a.000", crlf({"#declare A = #x;", "#declare B = #y;", "#declare C = 1;"})}};
  const Outcome o = check({"a.kvx"}, inputs);
  EXPECT_EQ(o.console, report({"a.000:1:1: warning: the marker #declare names no variable: it stays in the frame file as it is; it stands 3 times in the template [KVX107]",
                      "#declare A = #x;",
                      "^~~~~~~~",
                      "a.000:2:14: warning: the marker #y names no variable: it stays in the frame file as it is (did you mean #X?) [KVX107]",
                      "#declare B = #y;",
                      "             ^~",
                      "a.kvx: 0 errors, 2 warnings"}));
  EXPECT_EQ(o.exitStatus, 0);
}

// A control file whose name the DOS name rules refuse cannot be opened; the
// report says why.
TEST(KvxCheckFindings, ControlFileNameTheRulesRefuse) {
  const Files inputs = {{"longcontrolname.kvx", "FRAMES=1\r\x0A"""}};
  const Outcome o = check({"longcontrolname.kvx"}, inputs);
  EXPECT_EQ(o.console, report({"longcontrolname.kvx: error: Unable to open LONGCONTROLNAME.KVX (the DOS name rules refuse the name) [KVX023]",
                      "longcontrolname.kvx: 1 error, 0 warnings"}));
  EXPECT_EQ(o.exitStatus, 2);
}

// !ROT takes the start of !ROTATION; !X before !XY takes !XY; the built-in
// !FRAME takes the variable !FRAMES.
TEST(KvxCheckFindings, VariableThatBeginsAnotherMarker) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=2", "!ROT 1 18", "!X 1 5", "!XY 1 7", "!FRAMES 1 3"})},
                        {"a.000", crlf({"!ROTATION !ROT", "!XY !X", "!FRAMES"})}};
  const Outcome o = check({"a.kvx"}, inputs);
  EXPECT_EQ(o.console, report({"a.kvx:4:1: warning: the variable !XY is never used: neither the template a.000 nor the render command holds its marker [KVX109]",
                      "!XY 1 7",
                      "^~~",
                      "a.kvx:5:1: warning: the variable !FRAMES is never used: neither the template a.000 nor the render command holds its marker [KVX109]",
                      "!FRAMES 1 3",
                      "^~~~~~~",
                      "a.000:1:1: warning: the variable !ROT begins the word !ROTATION and is replaced there, leaving \"ATION\" after it (18ATION at frame 1) [KVX108]",
                      "!ROTATION !ROT",
                      "^~~~~~~~~",
                      "a.000:2:1: warning: the variable !X begins the word !XY and is replaced there, leaving \"Y\" after it (5Y at frame 1) [KVX108]",
                      "!XY !X",
                      "^~~",
                      "a.000:3:1: warning: the built-in marker !FRAME begins the word !FRAMES and is replaced there, leaving \"S\" after it (1S at frame 1) [KVX108]",
                      "!FRAMES",
                      "^~~~~~~",
                      "a.kvx: 0 errors, 5 warnings"}));
  EXPECT_EQ(o.exitStatus, 0);
}

// A variable whose marker neither the template nor the render command holds;
// one used only in the command is used.
TEST(KvxCheckFindings, VariableNeverUsed) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=2", "COMMAND=RENDER !C", "!A 1 0", "!B 1 0", "!C 1 0"})},
                        {"a.000", crlf({"!A"})}};
  const Outcome o = check({"a.kvx"}, inputs, {{"RENDER", "#!/bin/sh\x0A"""}});
  EXPECT_EQ(o.console, report({"a.kvx:4:1: warning: the variable !B is never used: neither the template a.000 nor the render command holds its marker [KVX109]",
                      "!B 1 0",
                      "^~",
                      "a.kvx: 0 errors, 1 warning"}));
  EXPECT_EQ(o.exitStatus, 0);
}

// A source name with a long extension is shortened, a batch name refused, a
// frame prefix whose frames all lose their last digit.
TEST(KvxCheckFindings, NamesTheDosRulesShortenOrRefuse) {
  const Files inputs = {{"a.kvx", crlf({".000=ANIM.TEMPLATE", ".BAT=A+B", ".NNN=F.X", "FRAMES=2", "!X 1 0"})},
                        {"ANIM.TEM", "!X\r\x0A"""}};
  const Outcome o = check({"a.kvx"}, inputs);
  EXPECT_EQ(o.console, report({"a.kvx:1:6: warning: the name \"ANIM.TEMPLATE\" is shortened to \"ANIM.TEM\" by the DOS name rules [KVX115]",
                      ".000=ANIM.TEMPLATE",
                      "     ^~~~~~~~~~~~~",
                      "a.kvx:2:6: error: Cannot create batch file A+B.BAT (the DOS name rules refuse the name) [KVX030]",
                      ".BAT=A+B",
                      "     ^~~",
                      "a.kvx:3:6: warning: the frame file name \"F.X001\" (frame 1) is shortened to \"F.X00\" by the DOS name rules [KVX115]",
                      ".NNN=F.X",
                      "     ^~~",
                      "a.kvx: 1 error, 2 warnings"}));
  EXPECT_EQ(o.exitStatus, 1);
}

// DOS device names are refused with their reason, by the run's own rule.
TEST(KvxCheckFindings, DeviceNamesTheDosRulesRefuse) {
  const Files inputs = {{"a.kvx", crlf({".000=NUL.000", ".NNN=PRN", "FRAMES=2", "!X 1 0"})}};
  const Outcome o = check({"a.kvx"}, inputs);
  EXPECT_EQ(o.console, report({"a.kvx:1:6: error: Unable to open source file NUL.000 [KVX024]",
                      ".000=NUL.000",
                      "     ^~~~~~~",
                      "a.kvx:1:6: error: the name \"NUL.000\" is refused by the DOS name rules (a DOS device name) [KVX114]",
                      ".000=NUL.000",
                      "     ^~~~~~~",
                      "a.kvx:2:6: error: the frame file name \"PRN.001\" (frame 1) is refused by the DOS name rules (a DOS device name) [KVX114]",
                      ".NNN=PRN",
                      "     ^~~",
                      "a.kvx: 3 errors, 0 warnings"}));
  EXPECT_EQ(o.exitStatus, 1);
}

TEST(KvxCheckFindings, BatchFileNamedLikeADevice) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=1", ".BAT=aux", "!X 1 0"})},
                        {"a.000", crlf({"!X"})}};
  const Outcome o = check({"a.kvx"}, inputs);
  EXPECT_EQ(o.console, report({"a.kvx:2:6: error: Cannot create batch file AUX.BAT (the DOS name rules refuse the name: a DOS device name) [KVX030]",
                      ".BAT=aux",
                      "     ^~~",
                      "a.kvx: 1 error, 0 warnings"}));
  EXPECT_EQ(o.exitStatus, 1);
}

// A batch file named like the control file: the run refuses it and ends.
TEST(KvxCheckFindings, BatchFileTheRunCannotCreate) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=1", ".BAT=A.KVX", "!X 1 0"})},
                        {"a.000", crlf({"!X"})}};
  const Outcome o = check({"a.kvx"}, inputs);
  EXPECT_EQ(o.console, report({"a.kvx:2:6: error: Cannot create batch file A.KVX (it names the control file) [KVX030]",
                      ".BAT=A.KVX",
                      "     ^~~~~",
                      "a.kvx: 1 error, 0 warnings"}));
  EXPECT_EQ(o.exitStatus, 1);
}

// Frame files of frames this run does not write, left by an earlier run.
TEST(KvxCheckFindings, StaleFrameFiles) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=3", "SKIP=2", "!X 1 0"})},
                        {"a.000", crlf({"!X"})},
                        {"A.002", "old\r\x0A"""},
                        {"a.007", "old\r\x0A"""},
                        {"A.010", "old\r\x0A"""}};
  const Outcome o = check({"a.kvx"}, inputs);
  EXPECT_EQ(o.console, report({"a.kvx: note: 3 frame files that this run does not write stand in the folder, left from another run: A.002, a.007, A.010 [KVX202]"}));
  EXPECT_EQ(o.exitStatus, 0);
}

// A render command whose program is not on PATH.
TEST(KvxCheckFindings, RenderProgramNotOnPath) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=1", "COMMAND=no-such-renderer +I!X", "!X 1 0"})},
                        {"a.000", crlf({"!X"})}};
  const Outcome o = check({"a.kvx"}, inputs);
  EXPECT_EQ(o.console, report({"a.kvx:2:9: warning: the render command's program \"NO-SUCH-RENDERER\" is not on PATH (looked for ignoring case) [KVX116]",
                      "COMMAND=no-such-renderer +I!X",
                      "        ^~~~~~~~~~~~~~~~",
                      "a.kvx: 0 errors, 1 warning"}));
  EXPECT_EQ(o.exitStatus, 0);
}

// The program is on PATH under another case: no finding.
TEST(KvxCheckFindings, RenderProgramFoundIgnoringCase) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=1", "COMMAND=Fake-Render scene", "!X 1 0"})},
                        {"a.000", crlf({"!X"})}};
  const Outcome o = check({"a.kvx"}, inputs, {{"fake-render", "#!/bin/sh\x0A"""}});
  EXPECT_EQ(o.console, "");
  EXPECT_EQ(o.exitStatus, 0);
}

// START=70 with 60 frames: the run's message, at START=, with the frames that
// made it.
TEST(KvxCheckFindings, FrameRangeToldWithItsFrames) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=60", "START=70", "!X 1 0"})},
                        {"a.000", crlf({"!X"})}};
  const Outcome o = check({"a.kvx"}, inputs);
  EXPECT_EQ(o.console, report({"a.kvx:2:7: error: Start frame follows stop frame. (the start frame is 70 and the stop frame 60, the number of frames set by FRAMES=) [KVX020]",
                      "START=70",
                      "      ^~",
                      "a.kvx: 1 error, 0 warnings"}));
  EXPECT_EQ(o.exitStatus, 1);
}

// A start frame after the last frame, with a stop frame as well.
TEST(KvxCheckFindings, StartFrameOutOfRange) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=10", "START=12", "STOP=12", "!X 1 0"})},
                        {"a.000", crlf({"!X"})}};
  const Outcome o = check({"a.kvx"}, inputs);
  EXPECT_EQ(o.console, report({"a.kvx:2:7: error: Start frame is out of range. (the start frame is 12 but FRAMES= gives only 10) [KVX021]",
                      "START=12",
                      "      ^~",
                      "a.kvx: 1 error, 0 warnings"}));
  EXPECT_EQ(o.exitStatus, 1);
}

// A stop frame after the last frame.
TEST(KvxCheckFindings, StopFrameOutOfRange) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=10", "STOP=12", "!X 1 0"})},
                        {"a.000", crlf({"!X"})}};
  const Outcome o = check({"a.kvx"}, inputs);
  EXPECT_EQ(o.console, report({"a.kvx:2:6: error: Stop frame is out of range. (the stop frame is 12 but FRAMES= gives only 10) [KVX022]",
                      "STOP=12",
                      "     ^~",
                      "a.kvx: 1 error, 0 warnings"}));
  EXPECT_EQ(o.exitStatus, 1);
}

// No FRAMES= at all.
TEST(KvxCheckFindings, NoFramesAtAll) {
  const Files inputs = {{"a.kvx", crlf({"!X 1 0"})},
                        {"a.000", crlf({"!X"})}};
  const Outcome o = check({"a.kvx"}, inputs);
  EXPECT_EQ(o.console, report({"a.kvx: error: Start frame follows stop frame. (no FRAMES= is given, so there are no frames) [KVX020]",
                      "a.kvx: 1 error, 0 warnings"}));
  EXPECT_EQ(o.exitStatus, 1);
}

// The run would stop at its first frame: the source file is missing.
TEST(KvxCheckFindings, MissingSourceFile) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=2", "!X 1 0"})}};
  const Outcome o = check({"a.kvx"}, inputs);
  EXPECT_EQ(o.console, report({"a.kvx: error: Unable to open source file A.000 [KVX024]",
                      "a.kvx: 1 error, 0 warnings"}));
  EXPECT_EQ(o.exitStatus, 1);
}

// Nothing to report: no output, exit status 0.
TEST(KvxCheckFindings, CleanFile) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=3", "!X 1 0", "!X 3 1"})},
                        {"a.000", crlf({"!X !frame"})}};
  const Outcome o = check({"a.kvx"}, inputs);
  EXPECT_EQ(o.console, "");
  EXPECT_EQ(o.exitStatus, 0);
}

// --werror: a warning makes the exit status 1.
TEST(KvxCheckFindings, WarningsCountWithWerror) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=3", "!X 1 0", "!X 3 1", "!Y 1 0"})},
                        {"a.000", crlf({"!X"})}};
  const Outcome o = check({"--werror", "a.kvx"}, inputs);
  EXPECT_EQ(o.console, report({"a.kvx:4:1: warning: the variable !Y is never used: neither the template a.000 nor the render command holds its marker [KVX109]",
                      "!Y 1 0",
                      "^~",
                      "a.kvx: 0 errors, 1 warning"}));
  EXPECT_EQ(o.exitStatus, 1);
}

// The same findings as one JSON document.
TEST(KvxCheckFindings, JsonReport) {
  const Files inputs = {{"a.kvx", crlf({"FRAMS=3", "FRAMES=3", "!X 1 0"})},
                        {"a.000", crlf({"!X !Q"})}};
  const Outcome o = check({"--format", "json", "a.kvx"}, inputs);
  EXPECT_EQ(o.console, report({"{\"file\":\"a.kvx\",\"uri\":\"a.kvx\",\"errors\":1,\"warnings\":1,\"notes\":1,\"findings\":[",
                      "{\"file\":\"a.kvx\",\"uri\":\"a.kvx\",\"line\":1,\"column\":1,\"endColumn\":7,\"displayColumn\":1,\"endDisplayColumn\":7,\"severity\":\"error\",\"code\":\"KVX002\",\"message\":\"Unknown command \\\"FRAMS\\\" (did you mean FRAMES=?)\",\"runMessage\":\"Unknown command \\\"FRAMS\\\"\",\"text\":\"FRAMS=3\",\"fix\":{\"column\":1,\"endColumn\":6,\"text\":\"FRAMES\"}},",
                      "{\"file\":\"a.kvx\",\"uri\":\"a.kvx\",\"line\":1,\"column\":null,\"endColumn\":null,\"displayColumn\":null,\"endDisplayColumn\":null,\"severity\":\"note\",\"code\":\"KVX201\",\"message\":\"a run stops at this line; the check reads on\",\"runMessage\":null,\"text\":\"\",\"fix\":null},",
                      "{\"file\":\"a.000\",\"uri\":\"a.000\",\"line\":1,\"column\":4,\"endColumn\":6,\"displayColumn\":4,\"endDisplayColumn\":6,\"severity\":\"warning\",\"code\":\"KVX107\",\"message\":\"the marker !Q names no variable: it stays in the frame file as it is (did you mean !X?)\",\"runMessage\":null,\"text\":\"!X !Q\",\"fix\":{\"column\":4,\"endColumn\":6,\"text\":\"!X\"}}]}"}));
  EXPECT_EQ(o.exitStatus, 1);
}

// A control file that cannot be opened.
TEST(KvxCheckFindings, MissingControlFile) {
  const Files inputs = {};
  const Outcome o = check({"a.kvx"}, inputs);
  EXPECT_EQ(o.console, report({"a.kvx: error: Unable to open A.KVX [KVX023]",
                      "a.kvx: 1 error, 0 warnings"}));
  EXPECT_EQ(o.exitStatus, 2);
}

const Files kFakePovray = {{"povray", "#!/bin/sh\x0A"""}};

// povray's +I and +O arguments reach it upper-cased, and kvx-run finds no
// control file beside the batch file RENDER.BAT to run the case typed. A
// marker's letters do not count: its value takes its place.
TEST(KvxCheckFindings, CommandCaseMattersToPovray) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=2", ".BAT=RENDER",
                                        "COMMAND=povray +Iorbit.pov +Oorbit!ext.png +O!x +W160 -D",
                                        "!X 1 0"})},
                        {"a.000", crlf({"!X"})},
                        {"orbit.pov", "//\x0A"""}};
  const Outcome o = check({"a.kvx"}, inputs, kFakePovray);
  EXPECT_EQ(o.console, report({"a.kvx:3:16: warning: the render command is stored in upper case: povray is given \"+IORBIT.POV\" for \"+Iorbit.pov\" and looks for its scene under the upper-case name; kvx-run finds no control file beside the batch file RENDER.BAT to run it in the case typed: run kvx-run --control a.kvx RENDER.BAT, or give the command with kvx-run --command [KVX117]",
                      "COMMAND=povray +Iorbit.pov +Oorbit!ext.png +O!x +W160 -D",
                      "               ^~~~~~~~~~~",
                      "a.kvx:3:28: warning: the render command is stored in upper case: povray is given \"+OORBIT!EXT.PNG\" for \"+Oorbit!ext.png\" and names its output file in upper case; kvx-run finds no control file beside the batch file RENDER.BAT to run it in the case typed: run kvx-run --control a.kvx RENDER.BAT, or give the command with kvx-run --command [KVX117]",
                      "COMMAND=povray +Iorbit.pov +Oorbit!ext.png +O!x +W160 -D",
                      "                           ^~~~~~~~~~~~~~~",
                      "a.kvx: 0 errors, 2 warnings"}));
  EXPECT_EQ(o.exitStatus, 0);
}

// Beside its batch file (A.KVX for A.BAT, found ignoring case) the control
// file gives kvx-run the case typed: nothing to tell.
TEST(KvxCheckFindings, CommandCaseKeptByKvxRunBesideTheBatchFile) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=2", "COMMAND=povray +Iorbit.pov +Oorbit!ext.png", "!X 1 0"})},
                        {"a.000", crlf({"!X"})},
                        {"orbit.pov", "//\x0A"""}};
  const Outcome o = check({"a.kvx"}, inputs, kFakePovray);
  EXPECT_EQ(o.console, "");
  EXPECT_EQ(o.exitStatus, 0);
}

// A word naming a file of the folder in another case than the folder's and
// not in upper case (+IBounce.pov for bounce.pov) is found by no run, even
// beside the batch file: the finding's repair is the folder's spelling.
TEST(KvxCheckFindings, CommandNamesAFolderFileInAnotherCase) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=2", "COMMAND=povray +IBounce.pov +Obounce.png", "!X 1 0"})},
                        {"a.000", crlf({"!X"})},
                        {"bounce.pov", "//\x0A"""}};
  const Outcome o = check({"a.kvx"}, inputs, kFakePovray);
  EXPECT_EQ(o.console, report({"a.kvx:2:18: warning: the render command names \"Bounce.pov\", a file that the folder holds as bounce.pov: neither that case nor the batch file's upper case finds it; write it as the folder does [KVX117]",
                               "COMMAND=povray +IBounce.pov +Obounce.png",
                               "                 ^~~~~~~~~~",
                               "a.kvx: 0 errors, 1 warning"}));
  EXPECT_EQ(o.exitStatus, 0);
  const Outcome dry = check({"--fix", "--dry-run", "a.kvx"}, inputs, kFakePovray);
  EXPECT_EQ(dry.console, "--- a.kvx\n+++ a.kvx\n@@ -2 +2 @@\n-COMMAND=povray +IBounce.pov +Obounce.png\r\n"
                         "+COMMAND=povray +Ibounce.pov +Obounce.png\r\n");
}

// Any program: a word that names a file of the folder that is not in upper
// case. A word naming no file, one in upper case and one with a marker are
// left alone.
TEST(KvxCheckFindings, CommandCaseOfFileNames) {
  const Files inputs = {{"a.kvx", crlf({"FRAMES=2", ".BAT=R", "COMMAND=draw scene.pov -v DATA.TXT Notes.txt !X.png", "!X 1 0"})},
                        {"a.000", crlf({"!X"})},
                        {"scene.pov", "//\x0A"""},
                        {"DATA.TXT", "1\x0A"""},
                        {"Notes.txt", "1\x0A"""},
                        {"0.png", "1\x0A"""}};
  const Outcome o = check({"a.kvx"}, inputs, {{"draw", "#!/bin/sh\x0A"""}});
  EXPECT_EQ(o.console, report({"a.kvx:3:14: warning: the render command is stored in upper case: its program is given \"SCENE.POV\" for \"scene.pov\", a file that the folder holds as scene.pov, not in upper case; kvx-run finds no control file beside the batch file R.BAT to run it in the case typed: run kvx-run --control a.kvx R.BAT, or give the command with kvx-run --command [KVX117]",
                      "COMMAND=draw scene.pov -v DATA.TXT Notes.txt !X.png",
                      "             ^~~~~~~~~",
                      "a.kvx:3:36: warning: the render command is stored in upper case: its program is given \"NOTES.TXT\" for \"Notes.txt\", a file that the folder holds as Notes.txt, not in upper case; kvx-run finds no control file beside the batch file R.BAT to run it in the case typed: run kvx-run --control a.kvx R.BAT, or give the command with kvx-run --command [KVX117]",
                      "COMMAND=draw scene.pov -v DATA.TXT Notes.txt !X.png",
                      "                                   ^~~~~~~~~",
                      "a.kvx: 0 errors, 2 warnings"}));
  EXPECT_EQ(o.exitStatus, 0);
}

// ZIP=ON looks for the archiver on PATH (then in the installed
// libexec/kvx, which a build tree has not): without pkzip, spelled so, the
// run's shell ends the archiver with 127 at the first frame, the run's own
// message; without pkunzip only the batch file's lines fail.
TEST(KvxCheckFindings, ArchiverNotFound) {
  const std::string kNoPkzip = report(
      {"a.kvx:2:5: error: Archiver failed on frame file A.001 (exit status 127) (no pkzip is on PATH or in the installed libexec/kvx) [KVX028]",
       "ZIP=ON", "    ^~", "a.kvx: 1 error, 0 warnings"});
  struct Case {
    Files programs;
    std::string expected;
    int exitStatus;
  };
  const Case cases[] = {
      {{},
       kNoPkzip,
       1},
      {{{"pkunzip", "#!/bin/sh\x0A"""}},
       kNoPkzip,
       1},
      {{{"pkzip", "#!/bin/sh\x0A"""}},
       report({"a.kvx:2:5: warning: ZIP=ON, but no pkunzip is on PATH or in the installed libexec/kvx: the batch file's pkunzip lines fail (kvx-run takes the frame files out with unzip) [KVX118]",
               "ZIP=ON", "    ^~", "a.kvx: 0 errors, 1 warning"}),
       0},
      {{{"PKZIP", "#!/bin/sh\x0A"""}, {"pkunzip", "#!/bin/sh\x0A"""}}, kNoPkzip, 1},
      {{{"pkzip", "#!/bin/sh\x0A"""}, {"pkunzip", "#!/bin/sh\x0A"""}}, "", 0},
  };
  const Files inputs = {{"a.kvx", crlf({"FRAMES=2", "ZIP=ON", "!X 1 0"})}, {"a.000", crlf({"!X"})}};
  for (const Case& c : cases) {
    const Outcome o = check({"a.kvx"}, inputs, c.programs, {"PATH=bin:/usr/bin:/bin"});
    EXPECT_EQ(o.console, c.expected);
    EXPECT_EQ(o.exitStatus, c.exitStatus);
  }
}

// ORBIT.CONTROL is cut to ORBIT.CON: the run reads another file than the one
// named, and the report names the file it reads.
TEST(KvxCheckFindings, ControlFileNameShortened) {
  const Files inputs = {{"orbit.control", crlf({"FRAMES=9", "!X 1 0"})},
                        {"orbit.con", crlf({"FRAMES=1", "!X 1 0"})},
                        {"ORBIT.000", crlf({"!X"})}};
  const Outcome o = check({"orbit.control"}, inputs);
  EXPECT_EQ(o.console, report({"orbit.con: warning: the DOS name rules shorten the control file's name ORBIT.CONTROL to ORBIT.CON: the run reads orbit.con by that name, and writes the batch file ORBIT.BAT [KVX119]",
                      "orbit.con: 0 errors, 1 warning"}));
  EXPECT_EQ(o.exitStatus, 0);
}

// The character marker takes part from frame 64 to 254 only, as the run
// substitutes: before that a variable !A takes the start of !ASCII.
TEST(KvxCheckFindings, CharacterMarkerOnlyWhereTheRunReplacesIt) {
  const Files before = {{"a.kvx", crlf({"FRAMES=3", "!A 1 5"})}, {"a.000", crlf({"!ASCII"})}};
  Outcome o = check({"a.kvx"}, before);
  EXPECT_EQ(o.console, report({"a.000:1:1: warning: the variable !A begins the word !ASCII and is replaced there, leaving \"SCII\" after it (5SCII at frame 1) [KVX108]",
                               "!ASCII", "^~~~~~", "a.kvx: 0 errors, 1 warning"}));
  const Files within = {{"a.kvx", crlf({"FRAMES=70", "START=64", "!A 1 5"})},
                        {"a.000", crlf({"!ASCII !A"})}};
  o = check({"a.kvx"}, within);
  EXPECT_EQ(o.console, "");
  EXPECT_EQ(o.exitStatus, 0);
}

// A template with LF line ends is one line to the run: its findings are
// placed at the lines and columns an editor shows, and the note says how
// the frame files end.
TEST(KvxCheckFindings, TemplateWithLineFeeds) {
  const std::string note = "a.000: note: the template's lines end in LF alone: the frame files keep your LF line ends";
  const std::string counted = "; the lines and columns here are counted at LF, as an editor shows them [KVX203]\n";
  const std::string found = report({"a.000:2:9: warning: the marker !Y names no variable: it stays in the frame file as it is (did you mean !X?) [KVX107]",
                      "look_at !Y",
                      "        ^~",
                      "a.000:3:3: warning: the variable !X begins the word !XZ and is replaced there, leaving \"Z\" after it (0Z at frame 1) [KVX108]",
                      "  !XZ",
                      "  ^~~",
                      "a.kvx: 0 errors, 2 warnings"});
  const std::pair<std::string, std::string> cases[] = {
      {"camera !X\nlook_at !Y\n  !XZ\n", ""},
      {"camera !X\nlook_at !Y\n  !XZ", ", with a LF added after the last line, which has none"}};
  for (const auto& [bytes, ends] : cases) {
    const Files inputs = {{"a.kvx", crlf({"FRAMES=2", "!X 1 0"})}, {"a.000", bytes}};
    const Outcome o = check({"a.kvx"}, inputs);
    EXPECT_EQ(o.console, note + ends + counted + found);
    EXPECT_EQ(o.exitStatus, 0);
  }
  // Lines of both kinds: the line count goes on through both.
  const Files mixed = {{"a.kvx", crlf({"FRAMES=2", "!X 1 0"})}, {"a.000", "!X\r\ncamera !X\nlook_at !Y\r\n!Q\r\n"}};
  const Outcome o = check({"a.kvx"}, mixed);
  EXPECT_EQ(o.console, report({"a.000: note: some lines of the template end in LF alone: the frame files keep those LF line ends as they stand and end the other lines with CR LF; the lines and columns here are counted at LF, as an editor shows them [KVX203]",
                      "a.000:3:9: warning: the marker !Y names no variable: it stays in the frame file as it is (did you mean !X?) [KVX107]",
                      "look_at !Y",
                      "        ^~",
                      "a.000:4:1: warning: the marker !Q names no variable: it stays in the frame file as it is (did you mean !X?) [KVX107]",
                      "!Q",
                      "^~",
                      "a.kvx: 0 errors, 2 warnings"}));
}

std::string exampleFile(const char* name) {
  std::ifstream in(std::string(KVX_EXAMPLES_DIR) + "/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The bundled example as it ships, with povray on PATH: not one finding,
// and none with --severity=note either.
TEST(KvxCheckFindings, NoFindingForTheBundledExample) {
  const Files inputs = {{"orbit.kvx", exampleFile("orbit.kvx")},
                        {"orbit.000", exampleFile("orbit.000")},
                        {"orbit.pov", exampleFile("orbit.pov")}};
  ASSERT_FALSE(inputs.at("orbit.kvx").empty());
  for (const char* argument : {"orbit", "orbit.kvx", "./orbit"}) {
    const Outcome o = check({"--severity=note", "--werror", argument}, inputs, kFakePovray);
    EXPECT_EQ(o.console, "") << argument;
    EXPECT_EQ(o.exitStatus, 0) << argument;
  }
}

}  // namespace
}  // namespace kvx::e2e
