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

#include "tests/dos/dosbox.h"
#include "tests/e2e/harness.h"

namespace kvx::dos {
namespace {

using Lines = std::vector<std::string>;

// Five frames of !X from 0 to 40; every frame file shows its frame.
const Lines kCommonControl = {"FRAMES=5", "COMMAND=TYPE ANIM.VAR", "!X 1 0", "!X 5 40"};
const std::string kTemplate = e2e::crlf({"f=!FRAME ext=!EXT", "x=!X"});

// An extractor that does nothing (INT 20h): the run was made with an
// archiver that did nothing either, so the frame files are still in place.
const std::string kPkunzip = "\xCD\x20";

// What TYPE ANIM.VAR shows at each of the given frames.
Lines frames(std::initializer_list<int> numbers) {
  Lines out;
  for (int n : numbers) {
    std::string ext = std::to_string(n);
    ext.insert(0, 3 - ext.size(), '0');
    out.push_back("f=" + std::to_string(n) + " ext=" + ext);
    out.push_back("x=" + std::to_string(10 * (n - 1)));
  }
  return out;
}

// The closing messages after the last frame; an empty text is an argument
// not given.
Lines done(const std::string& start, const std::string& stop) {
  Lines out = {"Batch job complete."};
  if (!start.empty()) out.push_back("Start frame this run = " + start);
  if (!stop.empty()) out.push_back("Stop frame this run  = " + stop);
  return out;
}

Lines warning(int first, int last) {
  const std::string rule(54, '-');
  return {"You have tried to start at a frame that is not part of",
          "this batch file. This batch file renders frames " + std::to_string(first),
          "through " + std::to_string(last) + " only.",
          rule,
          "Usage:",
          "ANIM [startframe [ stopframe]]",
          rule,
          "Both startframe and stopframe are optional. If you use",
          "a stopframe you must specify a startframe."};
}

Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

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

struct BatchCase {
  const char* name;
  Lines settings;                 // control-file lines beside the common ones
  std::string arguments;          // the batch file's arguments
  Lines shown;                    // the lines KVX controls, in order
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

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

const Lines kJump = {"JUMP_START=ON"};
const Lines kZip = {"ZIP=ON"};
const Lines kJumpZip = {"JUMP_START=ON", "ZIP=ON"};
const Lines kJumpSkip = {"JUMP_START=ON", "SKIP=2"};
const Lines kJumpRange = {"JUMP_START=ON", "START=2", "STOP=4"};
// A key at frame 8 keeps !X at 10 per frame up to frame 8.
const Lines kJumpSkipFromTwo = {"FRAMES=8", "START=2", "SKIP=3", "JUMP_START=ON", "!X 8 70"};

INSTANTIATE_TEST_SUITE_P(
    Runs, BatchInDos,
    ::testing::Values(
        // The four layouts, called without arguments.
        BatchCase{"CopyLayout", {}, "", frames({1, 2, 3, 4, 5})},
        BatchCase{"ZipLayout", kZip, "", frames({1, 2, 3, 4, 5})},
        BatchCase{"JumpStartLayout", kJump, "", frames({1, 2, 3, 4, 5}) + done("", "")},
        BatchCase{"JumpStartZipLayout", kJumpZip, "", frames({1, 2, 3, 4, 5}) + done("", "")},
        // Start and stop arguments.
        BatchCase{"StartFrame", kJump, "2", frames({2, 3, 4, 5}) + done("2", "")},
        BatchCase{"StartAndStopFrame", kJump, "2 4", frames({2, 3, 4}) + done("2", "4")},
        BatchCase{"ZipStartAndStopFrame", kJumpZip, "2 4", frames({2, 3, 4}) + done("2", "4")},
        BatchCase{"StartEqualsStop", kJump, "5 5", frames({5}) + done("5", "5")},
        BatchCase{"StartFrameWithoutLabelWarns", kJump, "6", warning(1, 5)},
        // The dispatch compares the argument as text: 02 is not frame 2.
        BatchCase{"StartAsTypedMustMatchTheLabel", kJump, "02", warning(1, 5)},
        // START= and STOP= bound the frames the arguments can name.
        BatchCase{"ControlFileRange", kJumpRange, "", frames({2, 3, 4}) + done("", "")},
        BatchCase{"StartOutsideControlFileRangeWarns", kJumpRange, "1", warning(2, 4)},
        // With SKIP=2 only frames 1, 3 and 5 have a block and a label.
        BatchCase{"SkipStartAtRenderedFrame", kJumpSkip, "3", frames({3, 5}) + done("3", "")},
        BatchCase{"SkipStopAtSkippedFrameRunsToTheEnd", kJumpSkip, "1 2",
                  frames({1, 3, 5}) + done("1", "2")},
        // A skipped frame has no dispatch line either: it gets the warning.
        BatchCase{"SkipStartAtSkippedFrameWarns", kJumpSkip, "2", warning(1, 5)},
        // Without an argument the run starts at the first rendered frame,
        // even when SKIP passes over START=.
        BatchCase{"SkippedControlFileStartBeginsAtTheFirstRenderedFrame",
                  {"JUMP_START=ON", "SKIP=2", "START=2"}, "", frames({3, 5}) + done("", "")},
        // Eight frames from frame 2, every third: frames 4 and 7 are rendered.
        BatchCase{"EveryThirdFromTwo", kJumpSkipFromTwo, "", frames({4, 7}) + done("", "")},
        BatchCase{"EveryThirdFromTwoZip", kJumpSkipFromTwo + kZip, "",
                  frames({4, 7}) + done("", "")},
        BatchCase{"EveryThirdFromTwoStartAtSkippedStartFrameWarns", kJumpSkipFromTwo, "2",
                  warning(2, 8)},
        BatchCase{"EveryThirdFromTwoZipStartAtSkippedStartFrameWarns", kJumpSkipFromTwo + kZip,
                  "2", warning(2, 8)},
        BatchCase{"EveryThirdFromTwoStartAtFour", kJumpSkipFromTwo, "4",
                  frames({4, 7}) + done("4", "")},
        BatchCase{"EveryThirdFromTwoStartAtSeven", kJumpSkipFromTwo, "7",
                  frames({7}) + done("7", "")},
        BatchCase{"EveryThirdFromTwoZipStartAtSeven", kJumpSkipFromTwo + kZip, "7",
                  frames({7}) + done("7", "")},
        BatchCase{"EveryThirdFromTwoStopAtSkippedFrameRunsToTheEnd", kJumpSkipFromTwo, "4 5",
                  frames({4, 7}) + done("4", "5")},
        // No frame rendered: without an argument the batch file only ends.
        BatchCase{"NoFrameRendered", {"JUMP_START=ON", "START=2", "STOP=2", "SKIP=2"}, "",
                  done("", "")}),
    [](const ::testing::TestParamInfo<BatchCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kvx::dos
