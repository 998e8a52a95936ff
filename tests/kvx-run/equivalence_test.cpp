// kvx-run against the DOS command interpreter: every case that the DOSBox
// suite runs (tests/dos/batch_cases.h), rendered by kvx-run, must show the
// same lines in the same order: the variable file at every rendered frame
// (the stand-in TYPE prints it), then the batch file's own messages. With
// ZIP=ON the run moves the frame files into ANIM.ZIP through the project's
// pkzip, so kvx-run takes them out with unzip.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/dos/batch_cases.h"
#include "tests/kvx-run/run_helper.h"

namespace kvx::run::test {
namespace {

using dos::BatchCase;
using dos::Lines;
using dos::operator+;

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// The variable file as TYPE shows it: CR LF lines, so each shown line loses
// its CR.
Lines shownLines(const std::string& out) {
  Lines lines = linesOf(out);
  for (std::string& line : lines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  return lines;
}

bool zipCase(const BatchCase& c) {
  for (const std::string& line : c.settings) {
    if (line == "ZIP=ON") return true;
  }
  return false;
}

class BatchInKvxRun : public ::testing::TestWithParam<BatchCase> {
 protected:
  void SetUp() override {
    if (zipCase(GetParam()) && (!installed("zip") || !installed("unzip"))) {
      GTEST_SKIP() << "zip and unzip are not installed";
    }
  }

  void make(const Scene& scene) {
    const BatchCase& c = GetParam();
    scene.makeAnimation(dos::kCommonControl + c.settings, dos::kTemplate, zipCase(c));
    scene.program("type", "cat \"$@\"");
  }
};

TEST_P(BatchInKvxRun, ShowsWhatDosShows) {
  const BatchCase& c = GetParam();
  Scene scene;
  make(scene);
  std::vector<std::string> arguments = {"ANIM.BAT"};
  for (const std::string& word : words(c.arguments)) arguments.push_back(word);
  const Ran ran = scene.kvxRun(arguments);
  EXPECT_EQ(shownLines(ran.out), c.shown) << "stderr:\n" << ran.err << "\nbatch file:\n"
                                          << scene.read("ANIM.BAT");
  if (!c.shown.empty() && c.shown.front().rfind("You have tried", 0) == 0) {
    EXPECT_EQ(ran.status, 2) << ran.err;  // no frame asked for is in the file
  } else {
    EXPECT_EQ(ran.status, 0) << ran.err;
  }
}

// With four frames at once and per-frame logs, each frame's log holds its
// own variable file, and the batch file's messages still come last.
TEST_P(BatchInKvxRun, FramesAtOnceShowTheSame) {
  const BatchCase& c = GetParam();
  Scene scene;
  make(scene);
  std::vector<std::string> arguments = {"-j", "4", "--log-dir", "../logs", "ANIM.BAT"};
  for (const std::string& word : words(c.arguments)) arguments.push_back(word);
  const Ran ran = scene.kvxRun(arguments);
  Lines shown;
  std::vector<std::string> listArguments = {"--list", "ANIM.BAT"};
  for (const std::string& word : words(c.arguments)) listArguments.push_back(word);
  for (const std::string& frame : linesOf(scene.kvxRun(listArguments).out)) {
    char name[32];
    std::snprintf(name, sizeof name, "../logs/frame-%03d.log", std::stoi(frame));
    const Lines logged = shownLines(scene.read(name));
    shown.insert(shown.end(), logged.begin(), logged.end());
  }
  const Lines messages = shownLines(ran.out);
  shown.insert(shown.end(), messages.begin(), messages.end());
  EXPECT_EQ(shown, c.shown) << "stderr:\n" << ran.err;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, BatchInKvxRun, ::testing::ValuesIn(dos::batchCases()),
    [](const ::testing::TestParamInfo<BatchCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kvx::run::test
