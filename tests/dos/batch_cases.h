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

#include "tests/e2e/harness.h"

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
  std::string missingLabel = "";  // a label that GOTO must fail to find
};

// Names the case in test listings instead of dumping its bytes.
inline void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

inline const Lines kJump = {"JUMP_START=ON"};
inline const Lines kZip = {"ZIP=ON"};
inline const Lines kJumpZip = {"JUMP_START=ON", "ZIP=ON"};
inline const Lines kJumpSkip = {"JUMP_START=ON", "SKIP=2"};
inline const Lines kJumpRange = {"JUMP_START=ON", "START=2", "STOP=4"};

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
      BatchCase{"SkipStartAtSkippedFrameFindsNoLabel", kJumpSkip, "2", {}, "Frame2"},
      // The no-argument GOTO names START= even when SKIP passes over it.
      BatchCase{"SkippedControlFileStartFindsNoLabel",
                {"JUMP_START=ON", "SKIP=2", "START=2"}, "", {}, "Frame2"}};
  return cases;
}

}  // namespace kvx::dos
