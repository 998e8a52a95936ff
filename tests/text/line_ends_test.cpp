// Control-file lines: a LF alone ends a line as CR LF and CR do.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/text/scratch_folder.h"
#include "text/console.h"
#include "text/files.h"

namespace kvx {
namespace {

using namespace std::string_literals;

class EditorLineEnds : public ScratchFolderTest {
 protected:
  std::vector<std::string> readAll(const std::string& bytes) {
    std::ofstream("LINES.TXT", std::ios::binary) << bytes;
    std::vector<std::string> lines;
    EXPECT_TRUE(files_.openForReading("LINES.TXT", 1).ok());
    std::string line;
    for (int guard = 0; guard < 100 && !files_.atEndOfFile(1).value(); ++guard) {
      EXPECT_TRUE(files_.readLine(1, line, LineEnds::carriageReturnOrLineFeed).ok());
      lines.push_back(line);
    }
    EXPECT_EQ(files_.readLine(1, line, LineEnds::carriageReturnOrLineFeed).fault(),
              Fault::inputPastEndOfFile);
    files_.close(1);
    return lines;
  }

  Console console_{-1, false, false};
  FileTable files_{console_};
};

struct LineCase {
  std::string bytes;
  std::vector<std::string> lines;
};

TEST_F(EditorLineEnds, SplitLinesAtCrLfCrAndLf) {
  const std::string fill(65535, 'x');  // the buffer holds 65536 bytes
  const LineCase cases[] = {
      {"A\nB\n", {"A", "B"}},
      {"A\nB", {"A", "B"}},
      {"A\r\nB\rC\nD", {"A", "B", "C", "D"}},
      {"A\n\rB\r", {"A", "", "B"}},  // LF, then CR: two line ends
      {"A\n\nB\n", {"A", "", "B"}},
      {"\n", {""}},
      {"A\n\x1a" "B\n", {"A"}},
      {"A\0B\n"s, {"AB"}},
      {"A\r\0\nB"s, {"A", "", "B"}},  // the NUL parts the CR from the LF
      {"A\tB \n", {"A\tB "}},
      {fill + "\r\nB\n", {fill, "B"}},  // CR last in a buffer, LF first in the next
      {fill + "\nB", {fill, "B"}},
      {fill + "x\nB", {fill + "x", "B"}},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(readAll(c.bytes), c.lines) << testing::PrintToString(c.bytes.substr(0, 20));
  }
}

}  // namespace
}  // namespace kvx
