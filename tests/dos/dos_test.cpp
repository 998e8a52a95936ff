// The batch files that KVX writes, run by a real DOS command interpreter.
// Each case makes a run with the kvx binary, lays its files out as drive C:
// and calls the batch file with the case's arguments. The render command is
// TYPE ANIM.VAR, so the output shows the variable file at every rendered
// frame, in order, followed by the batch file's own messages. Only lines
// that KVX controls are compared; the interpreter's own messages (copy, del
// and GOTO report) are filtered out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tests/dos/batch_cases.h"
#include "tests/dos/dosbox.h"
#include "tests/dos/stored_pkunzip.h"
#include "tests/support/harness.h"

namespace kvx::dos {
namespace {

// An extractor that does nothing (INT 20h): the run was made with an
// archiver that did nothing either, so the frame files are still in place.
const std::string kPkunzip = "\xCD\x20";

// The interpreter's own messages: copy names its source and counts it, del
// of a variable file not made yet complains, and GOTO reports a missing
// label. None of them is a line that KVX wrote.
bool isInterpreterMessage(const std::string& line) {
  static const std::regex kMessages[] = {
      std::regex(R"( [^ ]+)"),
      std::regex(R"( *[0-9]+ File\(s\) copied\.)"),
      std::regex(R"(Unable to delete: .*)"),
      std::regex(R"(.*[Ll]abel .* not found.*)"),
  };
  for (const std::regex& message : kMessages) {
    if (std::regex_match(line, message)) return true;
  }
  return false;
}

// The output's lines, each of which must end with CR LF.
Lines dosLines(const std::string& output) {
  Lines lines;
  size_t from = 0;
  while (from < output.size()) {
    size_t end = output.find("\r\n", from);
    if (end == std::string::npos) {
      ADD_FAILURE() << "output does not end with CR LF: " << output.substr(from);
      end = output.size();
    }
    std::string line = output.substr(from, end - from);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "stray CR or LF in: " << line;
    lines.push_back(line);
    from = end + 2;
  }
  return lines;
}

Lines withoutInterpreterMessages(const Lines& lines) {
  Lines out;
  for (const std::string& line : lines) {
    if (!isInterpreterMessage(line)) out.push_back(line);
  }
  return out;
}

class BatchInDos : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchInDos, ShowsEveryRenderedFrameAndTheBatchMessages) {
  const BatchCase& c = GetParam();
  const std::string dosbox = findDosbox();
  if (dosbox.empty()) {
    // CI installs dosbox first and sets this, so the suite cannot pass by
    // skipping there.
    if (std::getenv("KVX_REQUIRE_DOSBOX") != nullptr) FAIL() << "dosbox is not on PATH";
    GTEST_SKIP() << "dosbox is not installed";
  }

  e2e::Invocation make;
  make.arguments = {"anim"};
  std::string control;
  for (const std::string& line : kCommonControl + c.settings) control += line + "\r\n";
  make.inputs = {{"ANIM.KVX", control}, {"ANIM.000", kTemplate}};
  make.environment = {"COMSPEC=/bin/true"};  // an archiver that leaves the frame files
  e2e::Outcome made = e2e::run(make);
  ASSERT_TRUE(made.files.count("ANIM.BAT")) << made.console;

  e2e::Files drive = made.files;
  drive["PKUNZIP.COM"] = kPkunzip;
  std::string command = "COMMAND /C ANIM.BAT";
  if (!c.arguments.empty()) command += " " + c.arguments;
  DosOutcome dos = runInDos(dosbox, drive, command);
  ASSERT_TRUE(dos.finished) << "DOSBox did not end in time:\n" << dos.log;

  const Lines lines = dosLines(dos.output);
  EXPECT_EQ(withoutInterpreterMessages(lines), c.shown)
      << "DOS output:\n" << dos.output << "\nbatch file:\n" << made.files["ANIM.BAT"]
      << "\nDOSBox console:\n" << dos.log;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, BatchInDos, ::testing::ValuesIn(batchCases()),
    [](const ::testing::TestParamInfo<BatchCase>& info) { return info.param.name; });

// ZIP=ON through the bundled pkzip (Info-ZIP's zip, told to store): the
// batch file's pkunzip lines take each frame file out of the archive by the
// name its entry holds, in a real DOS interpreter.
TEST(ArchiveInDos, BatchFileTakesEachFrameOutOfTheArchive) {
  const std::string dosbox = findDosbox();
  if (dosbox.empty()) {
    if (std::getenv("KVX_REQUIRE_DOSBOX") != nullptr) FAIL() << "dosbox is not on PATH";
    GTEST_SKIP() << "dosbox is not installed";
  }
  if (std::system("command -v zip >/dev/null 2>&1") != 0) GTEST_SKIP() << "zip is not installed";
  e2e::Invocation make;
  make.arguments = {"anim"};
  std::string control;
  for (const std::string& line : kCommonControl) control += line + "\r\n";
  make.inputs = {{"ANIM.KVX", control + "ZIP=ON\r\n"}, {"ANIM.000", kTemplate}};
  make.withContribPath = true;
  make.environment = {"ZIPOPT=-0"};  // stored entries, which the DOS extractor takes
  const e2e::Outcome made = e2e::run(make);
  ASSERT_TRUE(made.console.ends_with("KVX run complete.\r\n")) << made.console;
  ASSERT_EQ(made.files.count("ANIM.ZIP"), 1u);
  ASSERT_EQ(made.files.count("ANIM.001"), 0u);  // in the archive only

  e2e::Files drive = made.files;
  drive["PKUNZIP.COM"] = kStoredPkunzip;
  DosOutcome dos = runInDos(dosbox, drive, "COMMAND /C ANIM.BAT");
  ASSERT_TRUE(dos.finished) << "DOSBox did not end in time:\n" << dos.log;
  EXPECT_EQ(withoutInterpreterMessages(dosLines(dos.output)), frames({1, 2, 3, 4, 5}))
      << "DOS output:\n" << dos.output << "\nbatch file:\n" << made.files.at("ANIM.BAT");
}

// A DOS device's name as the variable file: DOS copies each frame file
// into the device (there is a NUL.VAR, and no file of that name), so the
// renderer would read no frame. kvx refuses the name before it writes
// anything.
TEST(DeviceNames, DosCopiesIntoTheDeviceAndKvxRefusesTheName) {
  const std::string dosbox = findDosbox();
  if (dosbox.empty()) {
    if (std::getenv("KVX_REQUIRE_DOSBOX") != nullptr) FAIL() << "dosbox is not on PATH";
    GTEST_SKIP() << "dosbox is not installed";
  }
  e2e::Invocation make;
  make.arguments = {"anim"};
  make.inputs = {{"ANIM.KVX", e2e::crlf({"FRAMES=1", ".VAR=NUL", "COMMAND=TYPE NUL.VAR"})},
                 {"ANIM.000", kTemplate}};
  const e2e::Outcome made = e2e::run(make);
  EXPECT_TRUE(made.console.ends_with("\r\nERROR: Cannot use variable file NUL.VAR\r\n"))
      << made.console;
  EXPECT_EQ(made.exitStatus, 1);
  EXPECT_EQ(made.files.count("ANIM.BAT"), 0u);

  // The copy line such a batch file would hold, beside one to a file.
  const e2e::Files drive = {
      {"ANIM.001", "f=1\r\n"},
      {"SHOW.BAT", e2e::crlf({"@echo off", "copy ANIM.001 NUL.VAR",
                              "if exist NUL.VAR echo NUL.VAR is there", "copy ANIM.001 FRAME.VAR",
                              "if exist FRAME.VAR type FRAME.VAR", "dir /b *.VAR"})}};
  DosOutcome dos = runInDos(dosbox, drive, "COMMAND /C SHOW.BAT");
  ASSERT_TRUE(dos.finished) << "DOSBox did not end in time:\n" << dos.log;
  // NUL.VAR "is there" as the device, while the folder holds FRAME.VAR only.
  EXPECT_EQ(withoutInterpreterMessages(dosLines(dos.output)),
            (Lines{"NUL.VAR is there", "f=1", "FRAME.VAR"}))
      << dos.output;
}

}  // namespace
}  // namespace kvx::dos
