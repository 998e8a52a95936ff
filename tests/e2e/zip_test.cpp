// ZIP=ON: the batch layouts, the archiver's command for every rendered
// frame, its safety for any file name, and a round trip through the real zip.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/e2e/output_expect.h"
#include "tests/support/harness.h"

namespace kvx::e2e {
namespace {

// Stand-ins found on PATH: each call appends one line to its log, every
// argument in angle brackets. PWN is what an injected command would run.
const char kLoggingPkzip[] =
    "#!/bin/sh\nfor a do printf '<%s>' \"$a\"; done >> PKZIP.LOG\nprintf '\\n' >> PKZIP.LOG\n";
const char kLoggingInterpreter[] =
    "#!/bin/sh\nfor a do printf '<%s>' \"$a\"; done >> SHELL.LOG\nprintf '\\n' >> SHELL.LOG\n";
// PWNED appears in no expected file map. One run of this program therefore adds a file that breaks
// the comparison of the whole folder.
const char kPwn[] = "#!/bin/sh\necho pwned >> PWNED\n";

// The keys are paths relative to the folder of the run. The programs are still there when the run
// ends, so the tests merge this map into the files they expect. BIN/SHELL comes into play when a
// test names it in COMSPEC.
const Files kFakePrograms = {
    {"BIN/pkzip", kLoggingPkzip}, {"BIN/PWN", kPwn}, {"BIN/SHELL", kLoggingInterpreter}};

Invocation withFakes(std::vector<std::string> arguments, Files inputs) {
  Invocation inv;
  inv.arguments = std::move(arguments);
  inv.inputs = std::move(inputs);
  inv.folders = {"BIN"};
  inv.programs = kFakePrograms;
  inv.pathFolder = "BIN";
  return inv;
}

// The block of a frame without JUMP_START.
std::string zipBlock(const std::string& base, const std::string& frameFile,
                     const std::string& variableFile, const std::string& command) {
  // The del comes first because ren does not rename onto a name that exists, and the variable file
  // of the frame before would still be there. An empty command still makes a line, of two blanks,
  // so the block has four lines in either case.
  return crlf({"  del " + variableFile, "  pkunzip -o " + base + " " + frameFile,
               "  ren " + frameFile + " " + variableFile, "  " + command});
}

struct LayoutCase {
  const char* name;
  std::vector<std::string> flags;
  std::vector<std::string> batch;
  std::string archiverLog;  // empty: the archiver never ran
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class BatchLayout : public ::testing::TestWithParam<LayoutCase> {};

// Compares the console text and then the whole folder, so a file too many fails the test just as a
// missing or altered one does.
TEST_P(BatchLayout, MatchesLineForLine) {
  const LayoutCase& c = GetParam();
  std::string control = "FRAMES=2\r\n";
  for (const std::string& flag : c.flags) control += flag + "\r\n";
  control += "COMMAND=RENDER SCENE.SCN\r\n";
  // The marker in the template makes the two frame files differ (F=1 and F=2), so frames that are
  // swapped or written twice show up.
  const Files inputs = {{"SCENE.KVX", control}, {"SCENE.000", "F=!FRAME\r\n"}};
  Outcome o = run(withFakes({"scene"}, inputs));

  // The first number is the count of control lines: the flags plus FRAMES= and COMMAND=. With
  // JUMP_START=ON and ZIP=ON that is 2 + 2 = 4.
  EXPECT_EQ(o.console, parsedRun(static_cast<int>(c.flags.size()) + 2, 0, 0) +
                           "FRAME 001FRAME 002" + kRunComplete);
  Files expected = inputs;
  for (const auto& [name, bytes] : kFakePrograms) expected[name] = bytes;
  // The stand-in archiver leaves the frame files where they are.
  expected["SCENE.001"] = "F=1\r\n";
  expected["SCENE.002"] = "F=2\r\n";
  std::string batch;
  for (const std::string& line : c.batch) batch += line + "\r\n";
  expected["SCENE.BAT"] = batch;
  // Without an entry here the comparison below also proves that no PKZIP.LOG was made, that is,
  // that the archiver did not run without ZIP=ON.
  if (!c.archiverLog.empty()) expected["PKZIP.LOG"] = c.archiverLog;
  EXPECT_EQ(o.files, expected);
}

// One line for each call, in frame order. Two lines mean that the archiver was called once for
// each frame and not once for both.
const char kBothArchived[] = "<-m><SCENE><SCENE.001>\n<-m><SCENE><SCENE.002>\n";

// The four cases are the four combinations of the two switches. In the JUMP_START layouts the
// braces keep both sides of a comparison non-empty when an argument is left out: with no %1 the
// test reads {}=={} and goes to the first frame. The %2 test after a block stops the batch once
// the wanted last frame is rendered. The case names become part of the test names, so they must be
// unique and hold no blanks.
INSTANTIATE_TEST_SUITE_P(
    Flags, BatchLayout,
    ::testing::Values(
        LayoutCase{"Plain",
                   {},
                   {"@echo off", "REM KVX Kavex animation file", "  copy SCENE.001 SCENE.VAR",
                    "  RENDER SCENE.SCN", "  copy SCENE.002 SCENE.VAR", "  RENDER SCENE.SCN"},
                   ""},
        LayoutCase{"Zip",
                   {"ZIP=ON"},
                   {"@echo off", "REM KVX Kavex animation file", "  del SCENE.VAR",
                    "  pkunzip -o SCENE SCENE.001", "  ren SCENE.001 SCENE.VAR",
                    "  RENDER SCENE.SCN", "  del SCENE.VAR", "  pkunzip -o SCENE SCENE.002",
                    "  ren SCENE.002 SCENE.VAR", "  RENDER SCENE.SCN"},
                   kBothArchived},
        LayoutCase{"JumpStart",
                   {"JUMP_START=ON"},
                   {"@echo off",
                    "REM KVX Kavex animation file",
                    "IF {%1}=={} GOTO Frame1",
                    "IF {%1}=={1} GOTO Frame1",
                    "IF {%1}=={2} GOTO Frame2",
                    "GOTO WarningMsg",
                    ":Frame1",
                    "  copy SCENE.001 SCENE.VAR",
                    "  RENDER SCENE.SCN",
                    "  if {%2}=={1} goto Done",
                    ":Frame2",
                    "  copy SCENE.002 SCENE.VAR",
                    "  RENDER SCENE.SCN",
                    "  if {%2}=={2} goto Done",
                    "GOTO Done",
                    ":WarningMsg",
                    "  echo You have tried to start at a frame that is not part of",
                    "  echo this batch file. This batch file renders frames 1",
                    "  echo through 2 only.",
                    "  echo ------------------------------------------------------",
                    "  echo Usage:",
                    "  echo SCENE [startframe [ stopframe]]",
                    "  echo ------------------------------------------------------",
                    "  echo Both startframe and stopframe are optional. If you use",
                    "  echo a stopframe you must specify a startframe.",
                    "  GOTO Quit",
                    ":Done",
                    "  echo Batch job complete.",
                    "  if not {%1}=={} echo Start frame this run = %1",
                    "  if not {%2}=={} echo Stop frame this run  = %2",
                    ":Quit"},
                   ""},
        LayoutCase{"JumpStartAndZip",
                   {"JUMP_START=ON", "ZIP=ON"},
                   {"@echo off",
                    "REM KVX Kavex animation file",
                    "IF {%1}=={} GOTO Frame1",
                    "IF {%1}=={1} GOTO Frame1",
                    "IF {%1}=={2} GOTO Frame2",
                    "GOTO WarningMsg",
                    ":Frame1",
                    "  del SCENE.VAR",
                    "  pkunzip -o SCENE SCENE.001",
                    "  ren SCENE.001 SCENE.VAR",
                    "  RENDER SCENE.SCN",
                    "  if {%2}=={1} goto Done",
                    ":Frame2",
                    "  del SCENE.VAR",
                    "  pkunzip -o SCENE SCENE.002",
                    "  ren SCENE.002 SCENE.VAR",
                    "  RENDER SCENE.SCN",
                    "  if {%2}=={2} goto Done",
                    "GOTO Done",
                    ":WarningMsg",
                    "  echo You have tried to start at a frame that is not part of",
                    "  echo this batch file. This batch file renders frames 1",
                    "  echo through 2 only.",
                    "  echo ------------------------------------------------------",
                    "  echo Usage:",
                    "  echo SCENE [startframe [ stopframe]]",
                    "  echo ------------------------------------------------------",
                    "  echo Both startframe and stopframe are optional. If you use",
                    "  echo a stopframe you must specify a startframe.",
                    "  GOTO Quit",
                    ":Done",
                    "  echo Batch job complete.",
                    "  if not {%1}=={} echo Start frame this run = %1",
                    "  if not {%2}=={} echo Stop frame this run  = %2",
                    ":Quit"},
                   kBothArchived}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// FRAMES=5, START=2 and SKIP=2 render frames 3 and 5. Frame 2 gets no file, no block and no
// archiver call, though the trailer still starts its range at 2.
TEST(Archiver, RunsOncePerRenderedFrameNamingTheArchiveByTheStem) {
  // .BAT=, .NNN= and .VAR= rename their files; the archive keeps the stem.
  const Files inputs = {
      {"ANIM.KVX", crlf({"FRAMES=5", "SKIP=2", "START=2", "ZIP=ON", "JUMP_START=ON", ".BAT=RUN",
                         ".NNN=OUT\\F", ".VAR=V", "COMMAND=R !FRAME"})},
      {"ANIM.000", "x\r\n"}};
  Invocation inv = withFakes({"anim"}, inputs);
  // .NNN=OUT\F sends the frame files into this folder, so the invocation lists it next to BIN.
  inv.folders.push_back("OUT");
  Outcome o = run(inv);
  EXPECT_EQ(o.console, parsedRun(9, 0, 0) + "FRAME 003FRAME 005" + kRunComplete);
  Files expected = inputs;
  for (const auto& [name, bytes] : kFakePrograms) expected[name] = bytes;
  expected["OUT/F.003"] = "x\r\n";
  expected["OUT/F.005"] = "x\r\n";
  // The archiver gets the host's path: "/" between folders as found on the
  // host; the batch file keeps the DOS name.
  expected["PKZIP.LOG"] = "<-m><ANIM><OUT/F.003>\n<-m><ANIM><OUT/F.005>\n";
  // The batch file is called RUN, yet pkunzip is given ANIM, the same archive name as in the
  // archiver's log, and the trailer gets ANIM too. "!FRAME" in COMMAND= stays as typed.
  expected["RUN.BAT"] =
      kHeader +
      crlf({"IF {%1}=={} GOTO Frame3", "IF {%1}=={3} GOTO Frame3", "IF {%1}=={5} GOTO Frame5",
            "GOTO WarningMsg", ":Frame3"}) +
      zipBlock("ANIM", "OUT\\F.003", "V.VAR", "R !FRAME") +
      crlf({"  if {%2}=={3} goto Done", ":Frame5"}) +
      zipBlock("ANIM", "OUT\\F.005", "V.VAR", "R !FRAME") + crlf({"  if {%2}=={5} goto Done"}) +
      trailer("2", "5", "ANIM");
  EXPECT_EQ(o.files, expected);
}

// With SKIP= the dispatch names only the rendered frames 4 and 7, and the
// no-argument start is frame 4; the trailer shows the range 2 to 8.
TEST(Archiver, JumpStartWithSkipDispatchesToRenderedFramesOnly) {
  const Files inputs = {
      {"ANIM.KVX", crlf({"FRAMES=8", "START=2", "SKIP=3", "ZIP=ON", "JUMP_START=ON",
                         "COMMAND=R !FRAME"})},
      {"ANIM.000", "!FRAME\r\n"}};
  Outcome o = run(withFakes({"anim"}, inputs));
  // FRAMES=8 does not make frame 8 a rendered one: after 7 the next step of 3 would be 10, which
  // is past the end.
  EXPECT_EQ(o.console, parsedRun(6, 0, 0) + "FRAME 004FRAME 007" + kRunComplete);
  Files expected = inputs;
  for (const auto& [name, bytes] : kFakePrograms) expected[name] = bytes;
  // The marker is replaced by the plain number, 4, while the file's extension is filled up to
  // three digits, 004.
  expected["ANIM.004"] = "4\r\n";
  expected["ANIM.007"] = "7\r\n";
  expected["PKZIP.LOG"] = "<-m><ANIM><ANIM.004>\n<-m><ANIM><ANIM.007>\n";
  expected["ANIM.BAT"] =
      kHeader +
      crlf({"IF {%1}=={} GOTO Frame4", "IF {%1}=={4} GOTO Frame4", "IF {%1}=={7} GOTO Frame7",
            "GOTO WarningMsg", ":Frame4"}) +
      zipBlock("ANIM", "ANIM.004", "ANIM.VAR", "R !FRAME") +
      crlf({"  if {%2}=={4} goto Done", ":Frame7"}) +
      zipBlock("ANIM", "ANIM.007", "ANIM.VAR", "R !FRAME") + crlf({"  if {%2}=={7} goto Done"}) +
      trailer("2", "8", "ANIM");
  EXPECT_EQ(o.files, expected);
}

// ---------------------------------------------------------------------------
// No file name can make the archiver's command do anything else.

struct NameCase {
  // One file name to be tried, with the files it leads to. The names are kept in DOS form, as the
  // batch file writes them; onHost() turns the frame file's name into the path on the host.
  const char* name;
  std::vector<std::string> arguments;
  std::string stem;       // the control file is stem + ".KVX"
  std::string command;    // an extra control line, or empty
  std::string frameFile;  // the one frame file written
  std::string base;       // the archive's name as passed
  bool plain;             // both names go to a COMSPEC interpreter as they are
  // A folder must come after the one that holds it, as "A-B" before "A-B/C_D". The default lets a
  // case without folders leave the field out.
  std::vector<std::string> folders = {};
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

// Two tests share these cases, so each name is tried both through the shell and through an
// interpreter named by COMSPEC.
class ArchiverNames : public ::testing::TestWithParam<NameCase> {};

Files nameCaseInputs(const NameCase& c) {
  std::string control = "FRAMES=1\r\nZIP=ON\r\n";
  if (!c.command.empty()) control += c.command + "\r\n";
  return {{c.stem + ".KVX", control}, {c.stem + ".000", "x\r\n"}};
}

// The frame file as the host names it, which the archiver is given: the
// case's folders are made in the case the name spells them.
std::string onHost(const std::string& name) {
  // On a POSIX host a back slash is an ordinary character of a file name, so it has to become "/"
  // before the name can serve as a path: A-B/C_D\E~F.001 becomes A-B/C_D/E~F.001.
  std::string path = name;
  for (char& ch : path) {
    if (ch == '\\') ch = '/';
  }
  return path;
}

// What a run that succeeds leaves behind, without the log, which each test adds for its own way of
// calling. The frame file's key is its host path, while the batch block keeps the DOS name. No
// .VAR file is expected, because the batch file is written but not run.
Files nameCaseOutputs(const NameCase& c) {
  Files expected = nameCaseInputs(c);
  for (const auto& [name, bytes] : kFakePrograms) expected[name] = bytes;
  expected[onHost(c.frameFile)] = "x\r\n";
  expected[c.stem + ".BAT"] = kHeader + zipBlock(c.base, c.frameFile, c.stem + ".VAR", "");
  return expected;
}

// FRAMES= and ZIP= make two control lines, and a file-name command makes the third.
int nameCaseLines(const NameCase& c) { return c.command.empty() ? 2 : 3; }

// COMSPEC is not set here. The log must show each name as one argument, character for character:
// $(PWN).001 has to arrive as those very characters. Had the shell expanded it, the argument would
// differ and PWNED would exist.
TEST_P(ArchiverNames, ShellPassesExactlyTheTwoNames) {
  const NameCase& c = GetParam();
  Invocation inv = withFakes(c.arguments, nameCaseInputs(c));
  for (const std::string& folder : c.folders) inv.folders.push_back(folder);
  Outcome o = run(inv);
  EXPECT_EQ(o.console, parsedRun(nameCaseLines(c), 0, 0) + "FRAME 001" + kRunComplete);
  Files expected = nameCaseOutputs(c);
  expected["PKZIP.LOG"] = "<-m><" + c.base + "><" + onHost(c.frameFile) + ">\n";
  EXPECT_EQ(o.files, expected);  // no PWNED file among them
}

// An interpreter named by COMSPEC gets "/C" and the text for plain names;
// any other name ends the run before the archiver step,
// and the frame gets no block.
TEST_P(ArchiverNames, InterpreterFromTheEnvironmentGetsOnlyPlainNames) {
  const NameCase& c = GetParam();
  Invocation inv = withFakes(c.arguments, nameCaseInputs(c));
  for (const std::string& folder : c.folders) inv.folders.push_back(folder);
  // The path is relative to the folder where the run starts and leads to the logging interpreter
  // in BIN.
  inv.environment = {"COMSPEC=BIN/SHELL"};
  Outcome o = run(inv);
  Files expected = nameCaseOutputs(c);
  if (c.plain) {
    EXPECT_EQ(o.console, parsedRun(nameCaseLines(c), 0, 0) + "FRAME 001" + kRunComplete);
    EXPECT_EQ(o.exitStatus, 0);
    // The command reaches the interpreter as one argument after /C, with the names unquoted. That
    // is why a name with "$", a backquote or a single quote is refused on this way, though the
    // shell test above passes it.
    expected["SHELL.LOG"] = "</C><pkzip -m " + c.base + " " + onHost(c.frameFile) + ">\n";
  } else {
    // The frame file is already written when the name is refused, so it stays in the expected
    // files. The message gives its DOS name, and the progress text gets a line end first so that
    // the error starts on its own line.
    EXPECT_EQ(o.console, parsedRun(nameCaseLines(c), 0, 0) + "FRAME 001\r\n" +
                             message({"ERROR: Archiver failed on frame file ", c.frameFile, " (",
                                      "name not safe for the command interpreter", ")"}));
    EXPECT_EQ(o.exitStatus, 1);
    // Replaces the batch file that nameCaseOutputs() expects with the header alone.
    expected[c.stem + ".BAT"] = kHeader;
  }
  EXPECT_EQ(o.files, expected);
}

// The flag at the end of a case matters in the interpreter test alone; the shell test expects
// success for each name. A tilde counts as plain, so "~" and "~/F" are true here, although the
// shell would expand them if they stood unquoted.
INSTANTIATE_TEST_SUITE_P(
    Names, ArchiverNames,
    ::testing::Values(
        NameCase{"Plain", {"anim"}, "ANIM", "", "ANIM.001", "ANIM", true},
        NameCase{"PlainWithFolders",
                 {"anim"},
                 "ANIM",
                 ".NNN=A-B/C_D\\E~F",
                 "A-B/C_D\\E~F.001",
                 "ANIM",
                 true,
                 {"A-B", "A-B/C_D"}},
        // "&" is refused in every name the batch file writes (see
        // batch_names_test.cpp).
        NameCase{
            "CommandSubstitution", {"anim"}, "ANIM", ".NNN=$(PWN)", "$(PWN).001", "ANIM", false},
        NameCase{"Backquotes", {"anim"}, "ANIM", ".NNN=`PWN`", "`PWN`.001", "ANIM", false},
        NameCase{"SingleQuote", {"anim"}, "ANIM", ".NNN=A'PWN'", "A'PWN'.001", "ANIM", false},
        NameCase{"Variable", {"anim"}, "ANIM", ".NNN=$PATH", "$PATH.001", "ANIM", false},
        // A word that begins with "~" would be expanded by the shell.
        NameCase{"LeadingTilde", {"anim"}, "ANIM", ".NNN=~/F", "~/F.001", "ANIM", true, {"~"}},
        NameCase{"TildeStem", {"~"}, "~", "", "~.001", "~", true},
        // A blank in the stem is refused (see batch_names_test.cpp).
        NameCase{"SubstitutionInTheStem", {"$(PWN)"}, "$(PWN)", "", "$(PWN).001", "$(PWN)", false}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.name; });

TEST(Archiver, NameWithARefusedCharacterNeverReachesIt) {
  // ";" is no file name character: the frame file cannot be made, and the
  // run ends before the frame's block and its archiver step.
  const Files inputs = {{"ANIM.KVX", crlf({"FRAMES=1", "ZIP=ON", ".NNN=A;PWN;"})},
                        {"ANIM.000", "x\r\n"}};
  Outcome o = run(withFakes({"anim"}, inputs));
  // The progress text comes before the attempt to create the file, so FRAME 001 shows although no
  // such frame file exists.
  EXPECT_EQ(o.console,
            parsedRun(3, 0, 0) + "FRAME 001\r\nERROR: Unable to create frame file A;PWN;.001\r\n");
  Files expected = inputs;
  for (const auto& [name, bytes] : kFakePrograms) expected[name] = bytes;
  // The header is there because it is written before the first frame's block. No log is added to
  // the expected files: the archiver must not have been called.
  expected["ANIM.BAT"] = kHeader;
  EXPECT_EQ(o.files, expected);
}

TEST(Archiver, CommandLongerThan124BytesEndsTheRun) {
  // "pkzip -m ANIM " and a frame file name of 110 or 111 characters.
  std::string folders;
  // Eleven parts of nine characters make 99. With a stem of 7 and ".001" the name has 110
  // characters, and the 14 of "pkzip -m ANIM " bring the command to exactly 124, which passes. A
  // stem of 8 makes 125, which fails. No part is longer than eight characters, so bringing names
  // to 8.3 does not change these lengths.
  for (int i = 0; i < 11; ++i) folders += "ABCDEFGH/";
  for (int stemLength : {7, 8}) {
    const std::string frameFile = folders + std::string(stemLength, 'F') + ".001";
    const Files inputs = {{"ANIM.KVX", crlf({"FRAMES=1", "ZIP=ON",
                                             ".NNN=" + folders + std::string(stemLength, 'F')})},
                          {"ANIM.000", "x\r\n"}};
    Invocation inv = withFakes({"anim"}, inputs);
    // Cuts the path at each "/" in turn, which lists the eleven folders with each parent before
    // its child.
    for (size_t at = folders.find('/'); at != std::string::npos; at = folders.find('/', at + 1)) {
      inv.folders.push_back(folders.substr(0, at));
    }
    Outcome o = run(inv);
    Files expected = inputs;
    for (const auto& [name, bytes] : kFakePrograms) expected[name] = bytes;
    // Expected for both lengths: the frame file is written before the command's length ends the
    // run.
    expected[frameFile] = "x\r\n";
    if (stemLength == 7) {
      EXPECT_EQ(o.console, parsedRun(3, 0, 0) + "FRAME 001" + kRunComplete);
      EXPECT_EQ(o.exitStatus, 0);
      expected["ANIM.BAT"] = kHeader + zipBlock("ANIM", frameFile, "ANIM.VAR", "");
      expected["PKZIP.LOG"] = "<-m><ANIM><" + frameFile + ">\n";
    } else {
      EXPECT_EQ(o.console, parsedRun(3, 0, 0) + "FRAME 001\r\n" +
                               message({"ERROR: Archiver failed on frame file ", frameFile, " (",
                                        "command longer than 124 characters", ")"}));
      EXPECT_EQ(o.exitStatus, 1);
      expected["ANIM.BAT"] = kHeader;
    }
    EXPECT_EQ(o.files, expected) << frameFile.size();
  }
}

// The batch file holds a block only for a frame the archiver took.
TEST(Archiver, FailureEndsTheRunWithItsReason) {
  struct Case {
    // More than a label for failure messages: the loop below compares it with "NotFound" to decide
    // whether to take the archiver away.
    const char* name;
    std::vector<std::string> environment;
    std::string pkzip;  // the stand-in archiver, empty for the logging one
    std::string reason;
  };
  // The cases cover an interpreter that does not exist, an archiver that reports failure, and a
  // shell that finds no archiver. A POSIX shell reports a command it cannot find with status 127,
  // so the last reason reads like an archiver's own exit status.
  const Case cases[] = {
      {"CannotStart", {"COMSPEC=BIN/MISSING"}, "", "could not be started"},
      {"ExitStatus", {}, "#!/bin/sh\nexit 3\n", "exit status 3"},
      {"NotFound", {}, "", "exit status 127"},
  };
  for (const Case& c : cases) {
    // Two frames are asked for, so that the test also shows the run stopping at the first failure:
    // neither FRAME 002 nor ANIM.002 is expected.
    const Files inputs = {{"ANIM.KVX", crlf({"FRAMES=2", "ZIP=ON"})}, {"ANIM.000", "x\r\n"}};
    Invocation inv = withFakes({"anim"}, inputs);
    inv.environment = c.environment;
    if (!c.pkzip.empty()) inv.programs["BIN/pkzip"] = c.pkzip;
    if (std::string(c.name) == "NotFound") inv.programs.erase("BIN/pkzip");
    Outcome o = run(inv);
    // The shell's "not found" goes to standard error, not to the console.
    EXPECT_EQ(o.console, parsedRun(2, 0, 0) +
                             "FRAME 001\r\nERROR: Archiver failed on frame file ANIM.001 (" +
                             c.reason + ")\r\n")
        << c.name;
    EXPECT_EQ(o.exitStatus, 1) << c.name;
    Files expected = inputs;
    // Goes through this run's own programs and not kFakePrograms, since a case may have replaced
    // or erased the archiver.
    for (const auto& [name, bytes] : inv.programs) expected[name] = bytes;
    expected["ANIM.001"] = "x\r\n";
    expected["ANIM.BAT"] = kHeader;
    EXPECT_EQ(o.files, expected) << c.name;
  }
}

TEST(Archiver, ItsOutputShowsBetweenTheProgressTexts) {
  Invocation inv =
      withFakes({"anim"}, {{"ANIM.KVX", crlf({"FRAMES=2", "ZIP=ON"})}, {"ANIM.000", ""}});
  // The third argument is the frame file, after -m and the archive name. The text has no line end,
  // so it lands directly behind the progress text. For that order the progress text must have been
  // written out before the archiver starts, as both share one standard output.
  inv.programs["BIN/pkzip"] = "#!/bin/sh\nprintf '[%s]' \"$3\"\n";
  Outcome o = run(inv);
  EXPECT_EQ(o.console,
            parsedRun(2, 0, 0) + "FRAME 001[ANIM.001]FRAME 002[ANIM.002]" + kRunComplete);
}

// ---------------------------------------------------------------------------
// The real archiver through contrib/pkzip.

bool installed(const char* program) {
  // "command -v" succeeds when the shell can find the program. Its output is thrown away, as the
  // exit status alone answers the question.
  const std::string probe = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

// `unzip` run on the archive bytes, with its standard output.
std::string unzipOutput(const std::string& archive, const std::string& options) {
  // The archive is held in memory as part of the run's outcome, and unzip needs a file, so the
  // bytes go into a scratch folder of their own first.
  const std::string folder = support::makeScratchFolder("kvx-e2e-zip-");
  const std::string name = folder + "/archive.zip";
  support::writeFile(name, archive);
  std::string out;
  // If the pipe cannot be opened the result stays empty, and the caller's comparison with the
  // expected text then fails.
  if (FILE* pipe = popen(("unzip " + options + " " + name).c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  // Comes after pclose(), which waits for unzip to end; until then the archive may still be read.
  support::removeTree(folder);
  return out;
}

TEST(RealArchiver, MovesEveryFrameFileIntoTheArchive) {
  if (!installed("zip") || !installed("unzip")) GTEST_SKIP() << "zip or unzip is not installed";
  Invocation inv;
  inv.arguments = {"anim"};
  inv.inputs = {{"ANIM.KVX", crlf({"FRAMES=3", "ZIP=ON", "COMMAND=RENDER"})},
                {"ANIM.000", crlf({"frame !FRAME", "end"})}};
  inv.withContribPath = true;
  Outcome o = run(inv);
  EXPECT_EQ(o.console, parsedRun(3, 0, 0) + "FRAME 001FRAME 002FRAME 003" + kRunComplete);

  // Ends the test here if the archive is missing. Otherwise o.files[] below would insert an empty
  // entry, and the later checks would report an empty archive and not the real cause.
  ASSERT_EQ(o.files.count("ANIM.ZIP"), 1u);
  const std::string archive = o.files["ANIM.ZIP"];
  Files expected = inv.inputs;
  // Taken from the outcome itself, because a ZIP archive stores file times and its bytes cannot be
  // written down in advance. This entry only keeps the comparison of the folder complete; the
  // contents are checked through unzip below.
  expected["ANIM.ZIP"] = archive;
  expected["ANIM.BAT"] = kHeader + zipBlock("ANIM", "ANIM.001", "ANIM.VAR", "RENDER") +
                         zipBlock("ANIM", "ANIM.002", "ANIM.VAR", "RENDER") +
                         zipBlock("ANIM", "ANIM.003", "ANIM.VAR", "RENDER");
  EXPECT_EQ(o.files, expected);  // the frame files are gone

  // -Z1 lists the bare names, one on each line, and shows that each frame was added in turn. -p
  // writes the contents one after another without names, so the two checks together tie names to
  // bytes.
  EXPECT_EQ(unzipOutput(archive, "-Z1"), "ANIM.001\nANIM.002\nANIM.003\n");
  // Every frame file as it was written, in archive order.
  EXPECT_EQ(unzipOutput(archive, "-p"),
            crlf({"frame 1", "end"}) + crlf({"frame 2", "end"}) + crlf({"frame 3", "end"}));
}

// An entry holds the frame file's own name, as pkzip stores it: a run that
// names its folder another way replaces the entries, and the batch file's
// "pkunzip -o SUB/ANIM SUB/ANIM.002" puts the frame back in its folder.
TEST(RealArchiver, EntriesHoldTheFrameFilesOwnNamesHoweverTheFolderIsSpelt) {
  if (!installed("zip") || !installed("unzip")) GTEST_SKIP() << "zip or unzip is not installed";
  const std::string control = crlf({"FRAMES=2", "ZIP=ON", "COMMAND=RENDER"});
  Invocation first;
  first.arguments = {"sub/anim"};
  first.folders = {"sub"};
  first.inputs = {{"sub/ANIM.KVX", control}, {"sub/ANIM.000", "first !FRAME\r\n"}};
  first.withContribPath = true;
  Outcome one = run(first);
  EXPECT_EQ(one.exitStatus, 0) << one.console;
  ASSERT_EQ(one.files.count("sub/ANIM.ZIP"), 1u);
  EXPECT_EQ(unzipOutput(one.files["sub/ANIM.ZIP"], "-Z1"), "ANIM.001\nANIM.002\n");
  EXPECT_NE(one.files["sub/ANIM.BAT"].find("\r\n  pkunzip -o SUB/ANIM SUB/ANIM.002\r\n"),
            std::string::npos);

  // The same folder by its absolute name, with the first run's archive.
  Invocation second = first;
  second.arguments = {"/proc/self/cwd/sub/anim"};
  second.inputs["sub/ANIM.000"] = "second !FRAME\r\n";
  second.inputs["sub/ANIM.ZIP"] = one.files["sub/ANIM.ZIP"];
  Outcome two = run(second);
  EXPECT_EQ(two.exitStatus, 0) << two.console;
  const std::string archive = two.files["sub/ANIM.ZIP"];
  EXPECT_EQ(unzipOutput(archive, "-Z1"), "ANIM.001\nANIM.002\n");
  EXPECT_EQ(unzipOutput(archive, "-p"), "second 1\r\nsecond 2\r\n");

  // The batch file's line, in folders spelt as it spells them.
  const std::string folder = support::makeScratchFolder("kvx-e2e-unzip-");
  std::filesystem::create_directory(folder + "/SUB");
  support::writeFile(folder + "/SUB/ANIM.ZIP", archive);
  const std::string line = "cd '" + folder + "' && '" + KVX_CONTRIB_DIR +
                           "/pkunzip' -o SUB/ANIM SUB/ANIM.002";
  EXPECT_EQ(std::system(line.c_str()), 0);
  EXPECT_EQ(support::readFile(folder + "/SUB/ANIM.002"), "second 2\r\n");
  support::removeTree(folder);
}

}  // namespace
}  // namespace kvx::e2e
