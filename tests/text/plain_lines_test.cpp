#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "text/console.h"
#include "text/files.h"
#include "tests/text/scratch_folder.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// copyPlainLines must leave exactly what copying line by line leaves.
class PlainLines : public ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    stops_['!'] = true;
  }
  void TearDown() override {
    files_.closeAll();
    ScratchFolderTest::TearDown();
  }

  // Copies SRC.TXT to DST.TXT line by line, each line "edited" by putting
  // "<>" around it when it holds a stop byte; with `plain`, runs of plain
  // lines go through copyPlainLines first.
  std::string transcribe(const std::string& source, bool plain, size_t* plainCount = nullptr) {
    std::ofstream(dir_ / "SRC.TXT", std::ios::binary) << source;
    EXPECT_TRUE(files_.openForReading("SRC.TXT", 1).ok());
    EXPECT_TRUE(files_.openForWriting("DST.TXT", 2).ok());
    std::string line;
    size_t copied = 0;
    for (;;) {
      if (plain) copied += files_.copyPlainLines(1, 2, stops_, only_);
      Result<bool> atEnd = files_.atEndOfFile(1);
      if (!atEnd.ok() || atEnd.value()) break;
      if (!files_.readLine(1, line).ok()) break;
      if (line.find('!') != std::string::npos) line = "<" + line + ">";
      EXPECT_TRUE(files_.writeText(2, line).ok());
      EXPECT_TRUE(files_.writeLineEnd(2).ok());
    }
    files_.close(2);
    files_.closeAll();
    if (plainCount != nullptr) *plainCount = copied;
    std::ifstream in(dir_ / "DST.TXT", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  Console console_{-1, false, false};
  FileTable files_{console_};
  std::array<bool, 256> stops_{};
  int only_ = '!';
};

TEST_F(PlainLines, LeaveWhatLineByLineCopyingLeaves) {
  const std::string full(65535, 'x');
  const std::string cases[] = {
      "A\r\nB\r\n",
      "A\r\n!B\r\nC\r\nD",
      "A\rB\r!\r",
      "A\nB\n\r\nC\r\n",
      "A\n\rB\rC\r\n",
      "A\r\n\x1a" "B\r\n",
      "A\0B\r\nC\r\nD\0\r\nE\r\n"s,
      "A\n\0\rB\r\nC\r\n"s,
      "A\r\0\nB\r\n"s,
      "\r\n\r\n\r\n",
      "",
      full + "\r\nB\r\nC\r\n",  // a line end across the end of the read buffer
      full.substr(1) + "\r\nB\r\n",
      "A\r\n" + std::string(70000, 'y') + "\r\nB\r\n",  // longer than a buffer
  };
  for (const std::string& source : cases) {
    EXPECT_EQ(transcribe(source, true), transcribe(source, false))
        << testing::PrintToString(source.substr(0, 40));
  }
}

TEST_F(PlainLines, CopyManyLinesAcrossBothBuffers) {
  std::string source;
  for (int i = 0; i < 5000; ++i) {
    source += (i % 10 == 0 ? "!marker line " : "plain line ") + std::to_string(i) + "\r\n";
  }
  size_t copied = 0;
  const std::string expected = transcribe(source, false);
  EXPECT_EQ(transcribe(source, true, &copied), expected);
  EXPECT_GT(copied, 4000u);
  EXPECT_LE(copied, 4500u);
}

TEST_F(PlainLines, UseTheTableWhenSeveralBytesStop) {
  stops_['#'] = true;
  only_ = -1;
  const std::string source = "A\r\n#B\r\nC!\r\nD\r\n";
  size_t copied = 0;
  EXPECT_EQ(transcribe(source, true, &copied), "A\r\n#B\r\n<C!>\r\nD\r\n");
  EXPECT_EQ(copied, 1u);  // D: A is read before the buffer is filled, #B and C! stop
}

TEST_F(PlainLines, CopyNothingBetweenChannelsNotOpenForThat) {
  std::ofstream(dir_ / "SRC.TXT", std::ios::binary) << "A\r\nB\r\n";
  ASSERT_TRUE(files_.openForReading("SRC.TXT", 1).ok());
  EXPECT_EQ(files_.copyPlainLines(1, 2, stops_, only_), 0u);  // 2 is not open
  ASSERT_TRUE(files_.openForWriting("SCRN:", 2).ok());
  EXPECT_EQ(files_.copyPlainLines(1, 2, stops_, only_), 0u);  // the console
  EXPECT_EQ(files_.copyPlainLines(2, 1, stops_, only_), 0u);  // the wrong way round
}

}  // namespace
}  // namespace kvx
