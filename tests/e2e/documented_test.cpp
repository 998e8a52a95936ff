// What docs/reference.md says a run does, shown run by run where it is easy
// to get wrong: "=" in a variable line, ERRORS=OFF and refused numbers,
// values beyond the float range, folders and blanks in the argument, name
// lengths, the case of existing names, and what goes to standard error.
#include <gtest/gtest.h>

#include "tests/e2e/output_expect.h"
#include "tests/support/harness.h"
#include "tests/support/sanitizers.h"

namespace kvx::e2e {
namespace {

// "=" cuts a variable line too: the words after it move one place on.
TEST(Documented, EqualsSignInAVariableLineCutsTheName) {
  Outcome alone = run({"anim"}, {{"ANIM.KVX", crlf({"FRAMES=5", "!X 10 =5"})}});
  EXPECT_EQ(alone.console,
            parsingDots(2) + heading(2) +
                "Incomplete keyframed variable definition (requires 2 parameters).\r\n");

  const Files inputs = {{"ANIM.KVX", crlf({"FRAMES=5", "START=5", "!X 10 =5 7"})},
                        {"ANIM.000", "!X10= !X\r\n"}};
  Outcome o = run({"anim"}, inputs);
  EXPECT_EQ(o.console, parsedRun(3, 0, 1) + "FRAME 005" + kRunComplete);
  EXPECT_EQ(o.files["ANIM.005"], "7 !X\r\n");
}

// Under ERRORS=OFF a refused START=, STOP= or SKIP= value is stored all the
// same and replaces the value accepted before it.
TEST(Documented, ErrorsOffKeepsTheRefusedNumber) {
  struct Case {
    std::string control;
    std::string message;
    std::vector<int> rendered;
  };
  const Case cases[] = {
      {crlf({"ERRORS=OFF", "FRAMES=4", "START=3", "START=0"}),
       "Invalid start frame.",
       {1, 2, 3, 4}},
      {crlf({"ERRORS=OFF", "FRAMES=4", "SKIP=2", "SKIP=0"}),
       "Invalid frame-skip value.",
       {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    Outcome o = run({"anim"}, {{"ANIM.KVX", c.control}, {"ANIM.000", "x\r\n"}});
    EXPECT_EQ(o.console, parsingDots(4) + heading(4) + c.message +
                             "\r\n\r\nSorting keyframed variables\r\nInitializing\r\n" +
                             frameProgress(c.rendered) + kRunComplete);
  }
  Outcome stop =
      run({"anim"}, {{"ANIM.KVX", crlf({"ERRORS=OFF", "FRAMES=4", "STOP=2", "STOP=-1"})}});
  EXPECT_EQ(stop.console, parsingDots(4) + heading(4) +
                              "Invalid stop frame.\r\nERROR: Start frame follows stop frame.\r\n");
}

// A value beyond the 32-bit float range is not stored: a new key or a
// first repeating line gets 0, a key given again keeps its earlier value.
TEST(Documented, ValueBeyondTheFloatRangeIsNotStored) {
  const Files inputs = {{"ANIM.KVX", crlf({"FRAMES=2", "!X 1 1E39", "!X 2 5", "!Y 1 3",
                                           "!Y 1 -1E39", "!R REP 1E39 4 3 1 0"})},
                        {"ANIM.000", "!X !Y !R\r\n"}};
  Outcome o = run({"anim"}, inputs);
  EXPECT_EQ(o.files["ANIM.001"], "0 3 0\r\n");
  EXPECT_EQ(o.files["ANIM.002"], "5 3 2\r\n");
}

// With a folder in the argument the outputs go beside the control file,
// and the batch file names them from where KVX ran.
TEST(Documented, FolderInTheArgument) {
  Invocation inv;
  inv.arguments = {"sub/anim"};
  inv.folders = {"sub"};
  inv.inputs = {{"sub/ANIM.KVX", crlf({"FRAMES=1", "COMMAND=RENDER"})}, {"sub/ANIM.000", "x\r\n"}};
  Outcome o = run(inv);
  EXPECT_EQ(o.console, parsedRun(2, 0, 0) + "FRAME 001" + kRunComplete);
  Files expected = inv.inputs;
  expected["sub/ANIM.001"] = "x\r\n";
  expected["sub/ANIM.BAT"] = kHeader + crlf({"  copy SUB/ANIM.001 SUB/ANIM.VAR", "  RENDER"});
  EXPECT_EQ(o.files, expected);
}

// A blank in the name would split the batch file's lines: the name is
// refused, and nothing is written.
TEST(Documented, BlankInTheName) {
  const Files inputs = {{"MY FILE.KVX", crlf({"FRAMES=1"})}, {"MY FILE.000", "x\r\n"}};
  Outcome o = run({"my", "file"}, inputs);
  EXPECT_EQ(o.console, banner() + "ERROR: Unable to open MY FILE.KVX\r\n");
  EXPECT_EQ(o.exitStatus, 1);
  EXPECT_EQ(o.files, inputs);
}

// Only a name part longer than eight characters before its "." is refused;
// an extension longer than three is cut.
TEST(Documented, LongNamePartsAndLongExtensions) {
  Outcome cut =
      run({"anim"}, {{"ANIM.KVX", crlf({"FRAMES=1", ".BAT=A.BATX"})}, {"ANIM.000", "x\r\n"}});
  EXPECT_EQ(cut.console, parsedRun(2, 0, 0) + "FRAME 001" + kRunComplete);
  EXPECT_EQ(cut.files.count("A.BAT"), 1u);

  Outcome refused = run(
      {"anim"}, {{"ANIM.KVX", crlf({"FRAMES=1", ".BAT=ABCDEFGHI.BAT"})}, {"ANIM.000", "x\r\n"}});
  EXPECT_EQ(refused.console,
            parsedRun(2, 0, 0) + "\r\nERROR: Cannot create batch file ABCDEFGHI.BAT\r\n");
}

// An existing batch file whose name differs only in case is replaced by
// the upper-case name the run gives it.
TEST(Documented, ExistingBatchFileTakesTheUpperCaseName) {
  if (programIsWindows()) GTEST_SKIP() << "names that differ only in case are one file there";
  Outcome o = run(
      {"anim"}, {{"ANIM.KVX", crlf({"FRAMES=1"})}, {"ANIM.000", "x\r\n"}, {"anim.bat", "old\r\n"}});
  EXPECT_EQ(o.files.count("anim.bat"), 0u);
  EXPECT_EQ(o.files["ANIM.BAT"], kHeader + crlf({"  copy ANIM.001 ANIM.VAR", "  "}));
}

// The archiver's standard output shows on the console between the FRAME
// texts; its errors go to standard error, not into the console text.
TEST(Documented, ArchiverErrorsGoToStandardError) {
  Invocation inv;
  inv.arguments = {"anim"};
  inv.inputs = {{"ANIM.KVX", crlf({"FRAMES=1", "ZIP=ON"})}, {"ANIM.000", "x\r\n"}};
  inv.folders = {"BIN"};
  inv.programs = {{"BIN/pkzip", "#!/bin/sh\necho adding\necho 'pkzip: no room' >&2\n"}};
  inv.pathFolder = "BIN";
  Outcome o = run(inv);
  EXPECT_EQ(o.console, parsedRun(2, 0, 0) + "FRAME 001adding\n" + kRunComplete);
}

// Running out of memory ends the run at once; the frame file being written
// is absent (its temporary file is removed) and the batch file keeps its
// header.
TEST(Documented, OutOfStringSpaceLeavesNoFrameFile) {
#if defined(KVX_TEST_UNDER_ASAN)
  GTEST_SKIP() << "the sanitizers need more address space than the limit allows";
#endif
  if (programIsWindows()) GTEST_SKIP() << "the address-space limit is a POSIX host's";
  // The plan of a 3.8 MB line of markers (its copy and its pieces) does
  // not fit in 12 MiB of address space.
  std::string source;
  for (int i = 0; i < 1900000; ++i) source += "!X";
  Invocation inv;
  inv.arguments = {"anim"};
  inv.inputs = {{"ANIM.KVX", crlf({"FRAMES=1", "!X 1 1234567"})}, {"ANIM.000", source + "\r\n"}};
  inv.addressSpaceLimit = size_t{12} << 20;
  Outcome o = run(inv);
  EXPECT_EQ(o.console, parsedRun(2, 0, 1) + "FRAME 001\r\nOut of string space\r\n");
  EXPECT_EQ(o.exitStatus, 255);
  Files expected = inv.inputs;
  expected["ANIM.BAT"] = kHeader;
  EXPECT_EQ(o.files, expected);
}

}  // namespace
}  // namespace kvx::e2e
