// The batch-file cases that a DOS command interpreter is run on, with what
// it must show: shared by the DOSBox suite and the kvx-run suite, which
// must show the same. Each case makes a run of five frames of !X from 0 to
// 40 with the render command TYPE ANIM.VAR, so the output shows the
// variable file at every rendered frame, in order, followed by the batch
// file's own messages.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace kvx::dos {

using Lines = std::vector<std::string>;

// Five frames of !X from 0 to 40; every frame file shows its frame.
inline const Lines kCommonControl = {"FRAMES=5", "COMMAND=TYPE ANIM.VAR", "!X 1 0", "!X 5 40"};
inline const std::string kTemplate = e2e::crlf({"f=!FRAME ext=!EXT", "x=!X"});

// What TYPE ANIM.VAR shows at each of the given frames.
inline Lines frames(std::initializer_list<int> numbers) {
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
inline Lines done(const std::string& start, const std::string& stop) {
  Lines out = {"Batch job complete."};
  if (!start.empty()) out.push_back("Start frame this run = " + start);
  if (!stop.empty()) out.push_back("Stop frame this run  = " + stop);
  return out;
}

inline Lines warning(int first, int last) {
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

inline Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct BatchCase {
  const char* name;
  Lines settings;                 // control-file lines beside the common ones
  std::string arguments;          // the batch file's arguments
  Lines shown;                    // the lines KVX controls, in order
};

// Names the case in test listings instead of dumping its bytes.
inline void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

inline const Lines kJump = {"JUMP_START=ON"};
inline const Lines kZip = {"ZIP=ON"};
inline const Lines kJumpZip = {"JUMP_START=ON", "ZIP=ON"};
inline const Lines kJumpSkip = {"JUMP_START=ON", "SKIP=2"};
inline const Lines kJumpRange = {"JUMP_START=ON", "START=2", "STOP=4"};
// A key at frame 8 keeps !X at 10 per frame up to frame 8.
inline const Lines kJumpSkipFromTwo = {"FRAMES=8", "START=2", "SKIP=3", "JUMP_START=ON",
                                       "!X 8 70"};

// Every case, in the order the suites list them.
inline const std::vector<BatchCase>& batchCases() {
  static const std::vector<BatchCase> cases = {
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
                done("", "")}};
  return cases;
}

}  // namespace kvx::dos
