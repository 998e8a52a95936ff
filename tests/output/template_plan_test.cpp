#include "output/template_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output/frame_context.h"
#include "output/last_line_end.h"
#include "output/substitute.h"
#include "tests/support/scratch_folder.h"
#include "text/console.h"
#include "text/files.h"

namespace kvx {
namespace {

using namespace std::string_literals;

// Frame files written from a plan must be the bytes of the line-by-line
// path: read a line, substitute it, write it and its line end.
class TemplatePlanTest : public ScratchFolderTest {
 protected:
  void TearDown() override {
    files_.closeAll();
    ScratchFolderTest::TearDown();
  }

  void source(const std::string& bytes) {
    std::ofstream(dir_ / "SRC.TXT", std::ios::binary) << bytes;
  }

  std::string slurp(const char* name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  void lineByLine() {
    for (;;) {
      Result<bool> atEnd = files_.atEndOfFile(1);
      if (!atEnd.ok() || atEnd.value()) break;
      if (!files_.readLine(1, line_).ok()) break;
      const std::string_view end = files_.lineEnded(1) ? kFrameLineEnd : lastLineEnd(line_);
      markers_.apply(line_);
      ASSERT_TRUE(files_.writeText(2, line_).ok());
      ASSERT_TRUE(files_.writeText(2, end).ok());
    }
  }

  // Writes SRC.TXT's frame both ways; the plan's frame file.
  std::string frame(TemplatePlan& plan, int16_t number, bool* planned = nullptr) {
    markers_.prepare(makeFrameContext(number), BuiltInMarkers::replaced, indicator_, table_);
    EXPECT_TRUE(files_.openForReading("SRC.TXT", 1).ok());
    EXPECT_TRUE(files_.openForReplacing("EXACT.TXT", 2).ok());
    lineByLine();
    EXPECT_TRUE(files_.finish(2).ok());
    files_.closeAll();
    EXPECT_TRUE(files_.openForReading("SRC.TXT", 1).ok());
    EXPECT_TRUE(files_.openForReplacing("PLAN.TXT", 2).ok());
    const bool wrote = plan.writeFrame(files_, 1, 2, markers_, faults_);
    if (planned != nullptr) *planned = wrote;
    lineByLine();
    EXPECT_TRUE(files_.finish(2).ok());
    files_.closeAll();
    const std::string got = slurp("PLAN.TXT");
    EXPECT_EQ(got, slurp("EXACT.TXT"));
    return got;
  }

  void variable(const std::string& name, float value) {
    Variable& v = table_[++table_.count];
    v.name = name;
    v.currentValue = value;
  }

  Console console_ = Console::capturing();
  FileTable files_{console_};
  MarkerSet markers_;
  FaultStatus faults_;
  VariableTable table_;
  std::string indicator_ = "!";
  std::string line_;
};

TEST_F(TemplatePlanTest, GivesTheLineByLineBytesForTheReadersLineRules) {
  variable("!X", 3);
  variable("!XY", 7);
  const std::vector<std::string> sources = {
      "",
      "a !x b\r\n!X!XY!x1\r\nplain\r\n",
      "no line end !X",
      "lone CR\r!X\rend\r",
      "lone LF\n!X\nstill one line\r\n",
      "LF CR kept\n\r!X\r\n",
      "a NUL\0 in !\0X a line\r\nand \0\r\n"s,
      "a NUL breaks\n\0\rthe pair\r\n"s,
      "stops at Ctrl-Z !X\r\n\x1a!X after\r\n",
      "\x1a",
      "\r\n\r\n\r\r\n\n\n",
      "LF line ends !X\nlast\n",
      "LF without the last !X\nlast",
      "mixed\r\nLF !X\n\0"s,
      "!FRAME !EXT !ASCII !x!X\r\n",
  };
  for (const std::string& s : sources) {
    source(s);
    TemplatePlan plan;
    for (int16_t number : {1, 65, 300}) frame(plan, number);
  }
}

// Runs of plain lines are planned, and streamed, many bytes at a time; a
// byte that makes a line differ from its bytes in a frame file, wherever
// it stands among them, must still give that line the reader's rules.
TEST_F(TemplatePlanTest, AnOddByteAmongPlainLinesGivesTheLineByLineBytes) {
  variable("!X", 3);
  std::string plain;
  for (int i = 0; i < 12; ++i) plain += "plain line " + std::to_string(10 + i) + " of text\r\n";
  const std::vector<std::string> odd = {"\r",   "\n",     "\n\r", "\r\r\n", "\0"s,
                                        "!X",   "\x1a!X", "\n\0\r"s, "\r\n\n"};
  TemplatePlan planned;
  TemplatePlan streamed(16);
  TemplatePlan streamedInPieces(16, 7);
  for (TemplatePlan* plan : {&planned, &streamed, &streamedInPieces}) {
    for (const std::string& o : odd) {
      for (size_t at = 0; at <= 140; ++at) {
        SCOPED_TRACE(testing::Message() << "odd bytes " << testing::PrintToString(o) << " at " << at);
        std::string bytes = plain;
        bytes.insert(at, o);
        source(bytes);
        frame(*plan, 1);
      }
    }
  }
  EXPECT_FALSE(planned.streams());
  EXPECT_TRUE(streamed.streams());
}

// A plan that would take more than its budget is given up: the run streams
// with the same bytes.
TEST_F(TemplatePlanTest, APlanAboveItsBudgetStreams) {
  variable("!X", 3);
  std::string many;
  for (int i = 0; i < 40; ++i) many += "a !X b !x\r\n";
  source(many);
  TemplatePlan small(TemplatePlan::kDefaultCap, SIZE_MAX, TemplatePlan::kDefaultLongLine,
                     LongLine::kDefaultWindow, 256);
  frame(small, 1);
  EXPECT_TRUE(small.streams());
  frame(small, 2);
  TemplatePlan enough(TemplatePlan::kDefaultCap, SIZE_MAX, TemplatePlan::kDefaultLongLine,
                      LongLine::kDefaultWindow, 4096);
  frame(enough, 1);
  frame(enough, 2);
  EXPECT_FALSE(enough.streams());
}

TEST_F(TemplatePlanTest, LinesOneScanCannotDoAreSubstitutedInFull) {
  // The value of !A holds the indicator's letter: !A's text can form !E.
  indicator_ = "E";
  variable("EA", -1.5e-7f);
  variable("E", 2);
  source("x EA y E EEA\r\nEEXT plain\r\n");
  TemplatePlan plan;
  frame(plan, 5);
  frame(plan, 6);
  // A stretch that begins a longer find text before a replaced one.
  indicator_ = "!";
  table_ = {};
  variable("!X", 1);
  variable("!AB", 2);
  source("!A!X and !AB\r\n");
  frame(plan, 7);
}

TEST_F(TemplatePlanTest, ASourceThatChangesGivesItsNewBytes) {
  variable("!X", 3);
  TemplatePlan plan;
  source("one !X\r\n");
  EXPECT_EQ(frame(plan, 1), "one 3\r\n");
  source("two !X\r\n");
  EXPECT_EQ(frame(plan, 2), "two 3\r\n");
  source("two !X\r\nlonger\r\n");
  EXPECT_EQ(frame(plan, 3), "two 3\r\nlonger\r\n");
  source("two");
  EXPECT_EQ(frame(plan, 4), "two\r\n");
  source("");
  EXPECT_EQ(frame(plan, 5), "");
  source("one !X\r\n");
  EXPECT_EQ(frame(plan, 6), "one 3\r\n");
}

TEST_F(TemplatePlanTest, ASourceAboveTheCapStreamsLineByLine) {
  variable("!X", 3);
  const std::string big = "first !X line\r\nthe second, longer than the cap !X\n\rkept\r\nlast !X";
  // Streamed, a last line without a line end of its own ends as it does.
  const std::string bigFrame =
      "first 3 line\r\nthe second, longer than the cap 3\n\rkept\r\nlast 3";
  struct Tail {
    std::string added;
    std::string ending;
  };
  for (const Tail& t : {Tail{"", "\r\n"}, Tail{"\n", ""}, Tail{"\nmore", "\n"}}) {
    TemplatePlan plan(16);
    source(big + t.added);
    EXPECT_EQ(frame(plan, 1), bigFrame + t.added + t.ending);
    EXPECT_EQ(frame(plan, 2), bigFrame + t.added + t.ending);
  }
  for (size_t piece : {SIZE_MAX, size_t{1}, size_t{5}}) {
    TemplatePlan plan(16, piece);
    source(big);
    bool planned = false;
    frame(plan, 1, &planned);
    EXPECT_TRUE(planned);  // the first frame is written as it is read
    EXPECT_TRUE(plan.streams());
    frame(plan, 2, &planned);
    EXPECT_TRUE(planned);  // later frames are streamed as they are read too
  }
  // A source that grows above the cap during the run.
  TemplatePlan plan(16);
  source("small !X\r\n");
  frame(plan, 1);
  EXPECT_FALSE(plan.streams());
  source(big);
  frame(plan, 2);
  EXPECT_TRUE(plan.streams());
}

}  // namespace
}  // namespace kvx
