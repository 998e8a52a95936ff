#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "text/console.h"
#include "text/files.h"
#include "tests/support/files.h"
#include "tests/support/scratch_folder.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A fresh current directory, a captured console and a file table.
class FileTableTest : public ScratchFolderTest {
 protected:
  void TearDown() override {
    files_.closeAll();
    ScratchFolderTest::TearDown();
  }

  void put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string get(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Every line of `name`, read while the end-of-file test says more follow.
  std::vector<std::string> readAll(const std::string& name) {
    std::vector<std::string> lines;
    EXPECT_TRUE(files_.openForReading(name, 1).ok());
    std::string line;
    for (int guard = 0; guard < 100; ++guard) {
      Result<bool> atEnd = files_.atEndOfFile(1);
      EXPECT_TRUE(atEnd.ok());
      if (atEnd.value()) break;
      EXPECT_TRUE(files_.readLine(1, line).ok());
      lines.push_back(line);
    }
    EXPECT_EQ(files_.readLine(1, line).fault(), Fault::inputPastEndOfFile);
    files_.close(1);
    return lines;
  }

  // A private full device at dev/full in the folder (false: none can be
  // made here, and the test skips).
  bool makeFullDevice() {
    fs::create_directory(dir_ / "dev");
    return support::makeFullDevice(dir_ / "dev/full");
  }

  Console console_ = Console::capturing();
  FileTable files_{console_};
};

struct LineCase {
  std::string bytes;
  std::vector<std::string> lines;
};

TEST_F(FileTableTest, LineReaderSplitsLinesByTheLineEndRules) {
  const LineCase cases[] = {
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\r\nB", {"A", "B"}},
      {"A\rB\r", {"A", "B"}},
      {"A\nB\n", {"A\nB\n"}},
      {"A\n\rB\r", {"A\n\rB"}},
      {"A\r\n\x1a" "B", {"A"}},
      {"\x1a" "A\r\n", {}},
      {"", {}},
      {"A\0B\r\n"s, {"AB"}},
      {"A\r\n\r\nB\r\n", {"A", "", "B"}},
      {"A\r\r\nB", {"A", "", "B"}},
      {"\r\n", {""}},
      {"\n\r\n\r", {"\n\r\n\r"}},
      // A LF consumed by a line end does not keep the next line's CR.
      {"A\r\n\rB", {"A", "", "B"}},
      // The NUL stands between the LF and the CR, so the CR ends the line.
      {"A\n\0\rB"s, {"A\n", "B"}},
      // The LF is not right after the CR: it starts the next line.
      {"A\r\0\nB"s, {"A", "\nB"}},
  };
  for (const LineCase& c : cases) {
    put("LINES.TXT", c.bytes);
    EXPECT_EQ(readAll("LINES.TXT"), c.lines) << testing::PrintToString(c.bytes);
  }
}

TEST_F(FileTableTest, LineEndsWorkAcrossBufferBoundaries) {
  const std::string fill(65535, 'x');  // the buffer holds 65536 bytes
  const LineCase cases[] = {
      {fill + "\r\nB", {fill, "B"}},                  // CR last in a buffer, LF first in the next
      {fill + "\n\rB\r", {fill + "\n\rB"}},           // LF last, CR first: still kept
      {fill + "\r\x1a" "B", {fill}},                  // Ctrl-Z right after the boundary
      {fill + "\0\0\rB"s, {fill, "B"}},
  };
  for (const LineCase& c : cases) {
    put("LINES.TXT", c.bytes);
    EXPECT_EQ(readAll("LINES.TXT"), c.lines);
  }
}

TEST_F(FileTableTest, ReadsALineLongerThanTheBufferWhole) {
  std::string big;
  for (int i = 0; i < 200000; ++i) big += static_cast<char>('a' + i % 26);
  put("BIG.TXT", big + "\r\nEND\r\n");
  EXPECT_EQ(readAll("BIG.TXT"), (std::vector<std::string>{big, "END"}));
}

TEST_F(FileTableTest, EmptyFileIsAtItsEndAtOnce) {
  put("EMPTY.TXT", "");
  ASSERT_TRUE(files_.openForReading("EMPTY.TXT", 1).ok());
  EXPECT_TRUE(files_.atEndOfFile(1).value());
  std::string line = "unchanged";
  EXPECT_EQ(files_.readLine(1, line).fault(), Fault::inputPastEndOfFile);
  EXPECT_EQ(line, "unchanged");
}

TEST_F(FileTableTest, OpeningForWritingTruncatesAtOnce) {
  put("OLD.TXT", std::string(1000, 'z'));
  ASSERT_TRUE(files_.openForWriting("OLD.TXT", 2).ok());
  EXPECT_EQ(fs::file_size(dir_ / "OLD.TXT"), 0u);
  files_.close(2);
  EXPECT_EQ(get("OLD.TXT"), "");
}

TEST_F(FileTableTest, WritesBytesUnchangedWithCrLfLineEnds) {
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  const std::string large(150000, 'q');  // more than a buffer in one write
  ASSERT_TRUE(files_.openForWriting("OUT.TXT", 2).ok());
  EXPECT_TRUE(files_.writeText(2, every).ok());
  EXPECT_TRUE(files_.writeLineEnd(2).ok());
  EXPECT_TRUE(files_.writeText(2, "").ok());
  EXPECT_TRUE(files_.writeText(2, large).ok());
  EXPECT_TRUE(files_.writeText(2, "tail").ok());
  files_.close(2);
  EXPECT_EQ(get("OUT.TXT"), every + "\r\n" + large + "tail");
}

TEST_F(FileTableTest, ManySmallWritesReachTheFileInOrder) {
  std::string expected;
  ASSERT_TRUE(files_.openForWriting("OUT.TXT", 2).ok());
  for (int i = 0; i < 20000; ++i) {
    std::string text = std::to_string(i);
    expected += text + "\r\n";
    ASSERT_TRUE(files_.writeText(2, text).ok());
    ASSERT_TRUE(files_.writeLineEnd(2).ok());
  }
  files_.close(2);
  EXPECT_EQ(get("OUT.TXT"), expected);
}

TEST_F(FileTableTest, FailedWriteIsDiskFullUntilTheChannelIsClosed) {
  if (!makeFullDevice()) GTEST_SKIP() << "a private full device needs root";
  // DOS-style and upper case, yet it reaches dev/full by ignoring case.
  ASSERT_TRUE(files_.openForWriting("DEV\\FULL", 2).ok());
  EXPECT_EQ(files_.hostPath(2), inDir("dev/full"));
  EXPECT_TRUE(files_.writeText(2, "held in the buffer").ok());
  EXPECT_EQ(files_.writeText(2, std::string(70000, 'x')).fault(), Fault::diskFull);
  EXPECT_EQ(files_.writeText(2, "x").fault(), Fault::diskFull);
  EXPECT_EQ(files_.commit(2).fault(), Fault::diskFull);
  files_.close(2);
  EXPECT_EQ(files_.mode(2), ChannelMode::closed);
  EXPECT_EQ(files_.writeText(2, "x").fault(), Fault::badFileNameOrNumber);
  EXPECT_TRUE(files_.openForWriting("OUT.TXT", 2).ok());
  EXPECT_TRUE(fs::is_character_file(dir_ / "dev/full")) << "the device was replaced";
}

TEST_F(FileTableTest, FailedFlushIsTheCommitsFault) {
  if (!makeFullDevice()) GTEST_SKIP() << "a private full device needs root";
  ASSERT_TRUE(files_.openForWriting("DEV/FULL", 2).ok());
  EXPECT_TRUE(files_.writeText(2, "lost").ok());
  EXPECT_EQ(files_.commit(2).fault(), Fault::diskFull);
  files_.close(2);
  EXPECT_EQ(files_.mode(2), ChannelMode::closed);
  EXPECT_TRUE(fs::is_character_file(dir_ / "dev/full")) << "the device was replaced";
}

TEST_F(FileTableTest, ReadsAHostFileWhoseNameDiffersInCase) {
  put("anim.kvx", "FRAMES 10\r\n");
  ASSERT_TRUE(files_.openForReading("ANIM.KVX", 1).ok());
  EXPECT_EQ(files_.hostPath(1), (dir_ / "anim.kvx").string());
  std::string line;
  ASSERT_TRUE(files_.readLine(1, line).ok());
  EXPECT_EQ(line, "FRAMES 10");
}

TEST_F(FileTableTest, WritingReplacesTheEntryThatMatchesIgnoringCase) {
  // The entry takes the program's own name, the one its outputs are known by.
  put("anim.bat", "old content");
  ASSERT_TRUE(files_.openForWriting("ANIM.BAT", 3).ok());
  ASSERT_TRUE(files_.writeText(3, "new").ok());
  files_.close(3);
  EXPECT_EQ(entries(), std::vector<std::string>{"ANIM.BAT"});
  EXPECT_EQ(get("ANIM.BAT"), "new");
  ASSERT_TRUE(files_.openForWriting("frame.pcx", 3).ok());
  files_.close(3);
  EXPECT_EQ(entries(), (std::vector<std::string>{"ANIM.BAT", "FRAME.PCX"}));
}

TEST_F(FileTableTest, ReplacingOutputTakesItsPlaceOnlyAtItsCommit) {
  put("OUT.TXT", "old");
  ASSERT_TRUE(files_.openForReplacing("out.txt", 2).ok());
  ASSERT_TRUE(files_.writeText(2, "new").ok());
  ASSERT_TRUE(files_.writeLineEnd(2).ok());
  EXPECT_EQ(get("OUT.TXT"), "old");  // a reader meanwhile sees the old file whole
  // and the new one under its temporary name, if it has one
  EXPECT_EQ(entries().size(), support::scratchTakesUnnamedFiles() ? 1u : 2u);
  ASSERT_TRUE(files_.commit(2).ok());
  EXPECT_EQ(files_.mode(2), ChannelMode::closed);
  EXPECT_EQ(entries(), std::vector<std::string>{"OUT.TXT"});
  EXPECT_EQ(get("OUT.TXT"), "new\r\n");
}

// A new file appears only whole. On a POSIX host whose file system allows
// unnamed files it has no entry at all while it is written (a killed run
// leaves nothing); elsewhere it has its temporary one. A file that takes
// the name meanwhile is replaced, as it would be by a rename.
TEST_F(FileTableTest, NewReplacingOutputAppearsOnlyAtItsCommit) {
  ASSERT_TRUE(files_.openForReplacing("NEW.TXT", 2).ok());
  ASSERT_TRUE(files_.writeText(2, "whole").ok());
  const std::vector<std::string> meanwhile = entries();
  EXPECT_TRUE(std::find(meanwhile.begin(), meanwhile.end(), "NEW.TXT") == meanwhile.end());
  EXPECT_EQ(meanwhile.size(), support::scratchTakesUnnamedFiles() ? 0u : 1u);
  ASSERT_TRUE(files_.commit(2).ok());
  EXPECT_EQ(entries(), std::vector<std::string>{"NEW.TXT"});
  EXPECT_EQ(get("NEW.TXT"), "whole");

  ASSERT_TRUE(files_.openForReplacing("LATE.TXT", 2).ok());
  ASSERT_TRUE(files_.writeText(2, "ours").ok());
  put("LATE.TXT", "theirs");
  ASSERT_TRUE(files_.commit(2).ok());
  EXPECT_EQ(entries(), (std::vector<std::string>{"LATE.TXT", "NEW.TXT"}));
  EXPECT_EQ(get("LATE.TXT"), "ours");
}

// Another run's hold on a file, as a second open with its own lock: flock
// locks of two opens exclude each other, in one process too. -1 where the
// file system keeps no such lock.
int holdAsAnotherRun(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A held output is refused where another run holds the file at its name,
// before a byte is written or, when the other run took the name while it
// was written, at its commit; the other run's file stays as it was.
TEST_F(FileTableTest, HeldOutputSparesAnotherRunsFile) {
  put("HELD.TXT", "theirs");
  const int theirs = holdAsAnotherRun(dir_ / "HELD.TXT");
  if (theirs < 0) GTEST_SKIP() << "no locks on this file system";
  EXPECT_EQ(files_.openForReplacing("held.txt", 2, Lock::exclusive).fault(),
            Fault::permissionDenied);
  EXPECT_EQ(files_.mode(2), ChannelMode::closed);

  ASSERT_TRUE(files_.openForReplacing("LATE.TXT", 2, Lock::exclusive).ok());
  ASSERT_TRUE(files_.writeText(2, "ours").ok());
  put("LATE.TXT", "theirs too");
  const int late = holdAsAnotherRun(dir_ / "LATE.TXT");
  EXPECT_EQ(files_.commit(2).fault(), Fault::permissionDenied);
  EXPECT_EQ(entries(), (std::vector<std::string>{"HELD.TXT", "LATE.TXT"}));
  EXPECT_EQ(get("HELD.TXT"), "theirs");
  EXPECT_EQ(get("LATE.TXT"), "theirs too");
  ::close(theirs);
  ::close(late);
  // Let go, the other run's files are replaced like any.
  ASSERT_TRUE(files_.openForReplacing("HELD.TXT", 2, Lock::exclusive).ok());
  ASSERT_TRUE(files_.commit(2).ok());
  EXPECT_EQ(get("HELD.TXT"), "");
}

// A table holds what it wrote until it ends, and replaces its own files.
TEST_F(FileTableTest, HeldOutputIsHeldUntilTheTableEnds) {
  {
    FileTable table(console_);
    ASSERT_TRUE(table.openForReplacing("MINE.TXT", 2, Lock::exclusive).ok());
    ASSERT_TRUE(table.writeText(2, "one").ok());
    ASSERT_TRUE(table.commit(2).ok());
    ASSERT_TRUE(table.openForReplacing("MINE.TXT", 2, Lock::exclusive).ok());
    ASSERT_TRUE(table.writeText(2, "two").ok());
    ASSERT_TRUE(table.commit(2).ok());
    const int other = holdAsAnotherRun(dir_ / "MINE.TXT");
    EXPECT_LT(other, 0);
    if (other >= 0) ::close(other);
  }
  const int after = holdAsAnotherRun(dir_ / "MINE.TXT");
  EXPECT_GE(after, 0);
  if (after >= 0) ::close(after);
  EXPECT_EQ(entries(), std::vector<std::string>{"MINE.TXT"});
  EXPECT_EQ(get("MINE.TXT"), "two");
}

TEST_F(FileTableTest, AbandonedReplacingOutputLeavesTheOldFileAlone) {
  put("OUT.TXT", "old");
  ASSERT_TRUE(files_.openForReplacing("OUT.TXT", 2).ok());
  ASSERT_TRUE(files_.writeText(2, "half").ok());
  files_.abandon(2);
  EXPECT_EQ(entries(), std::vector<std::string>{"OUT.TXT"});
  EXPECT_EQ(get("OUT.TXT"), "old");
  // The end of a run drops what was not committed in the same way, for
  // both kinds of output.
  ASSERT_TRUE(files_.openForReplacing("NEW.TXT", 2).ok());
  ASSERT_TRUE(files_.writeText(2, "half").ok());
  ASSERT_TRUE(files_.openForWriting("IN.TXT", 3).ok());
  ASSERT_TRUE(files_.writeText(3, "whole").ok());
  ASSERT_TRUE(files_.commit(3).ok());
  ASSERT_TRUE(files_.writeText(3, "half").ok());
  files_.closeAll();
  EXPECT_EQ(entries(), (std::vector<std::string>{"IN.TXT", "OUT.TXT"}));
  EXPECT_EQ(get("IN.TXT"), "whole");
}

TEST_F(FileTableTest, ReplacingOutputTakesTheUpperCaseNameOfAStaleEntry) {
  put("anim.001", "stale");
  ASSERT_TRUE(files_.openForReplacing("ANIM.001", 2).ok());
  ASSERT_TRUE(files_.writeText(2, "new").ok());
  ASSERT_TRUE(files_.commit(2).ok());
  EXPECT_EQ(entries(), std::vector<std::string>{"ANIM.001"});
  EXPECT_EQ(get("ANIM.001"), "new");
}

// A kept file (an input of the run) is refused through every name that
// reaches it, before any byte of it is cut.
TEST_F(FileTableTest, KeptFileIsRefusedThroughLinks) {
  put("ANIM.KVX", "control");
  ASSERT_EQ(::link((dir_ / "ANIM.KVX").c_str(), (dir_ / "HARD.001").c_str()), 0);
  fs::create_symlink("ANIM.KVX", dir_ / "SOFT.001");
  fs::create_directory_symlink(".", dir_ / "LINK");
  files_.keepFile("anim.kvx");
  for (const char* name : {"ANIM.KVX", "HARD.001", "SOFT.001", "LINK/ANIM.KVX"}) {
    EXPECT_EQ(files_.openForWriting(name, 3).fault(), Fault::fileAlreadyOpen) << name;
    EXPECT_EQ(files_.openForReplacing(name, 2).fault(), Fault::fileAlreadyOpen) << name;
  }
  EXPECT_EQ(get("ANIM.KVX"), "control");
  // Open for reading, a file is refused to writers by identity too.
  put("SRC.000", "source");
  ASSERT_EQ(::link((dir_ / "SRC.000").c_str(), (dir_ / "SRC.001").c_str()), 0);
  ASSERT_TRUE(files_.openForReading("SRC.000", 1).ok());
  EXPECT_EQ(files_.openForReplacing("SRC.001", 2).fault(), Fault::fileAlreadyOpen);
  EXPECT_EQ(get("SRC.000"), "source");
}

TEST_F(FileTableTest, SameFileMayNotBeOpenWhenEitherOpenWrites) {
  put("a.txt", "x");
  ASSERT_TRUE(files_.openForReading("A.TXT", 1).ok());
  EXPECT_TRUE(files_.openForReading("a.txt", 2).ok());  // two readers
  EXPECT_EQ(files_.openForWriting("A.TXT", 3).fault(), Fault::fileAlreadyOpen);
  EXPECT_EQ(files_.mode(3), ChannelMode::closed);
  files_.closeAll();

  ASSERT_TRUE(files_.openForWriting("A.TXT", 2).ok());
  EXPECT_EQ(files_.openForReading(".\\A.TXT", 1).fault(), Fault::fileAlreadyOpen);
  EXPECT_EQ(files_.openForWriting("a.txt", 3).fault(), Fault::fileAlreadyOpen);
  files_.close(2);
  EXPECT_TRUE(files_.openForReading("A.TXT", 1).ok());
}

TEST_F(FileTableTest, FailedOpensLeaveTheChannelFree) {
  fs::create_directory(dir_ / "sub");
  const struct {
    const char* name;
    bool writing;
    Fault fault;
  } cases[] = {
      {"MISSING.TXT", false, Fault::fileNotFound},
      {"NODIR\\X.TXT", false, Fault::pathNotFound},
      {"NODIR\\X.TXT", true, Fault::pathNotFound},
      {"SUB", false, Fault::pathFileAccessError},
      {"SUB", true, Fault::pathFileAccessError},
      {"SCRN:", false, Fault::pathFileAccessError},
      {"KYBD:", true, Fault::pathFileAccessError},
      {"COM1:", true, Fault::deviceUnavailable},
      {"A+B", true, Fault::badFileName},
      {"", true, Fault::badFileNameOrNumber},
  };
  for (const auto& c : cases) {
    Status s = c.writing ? files_.openForWriting(c.name, 4) : files_.openForReading(c.name, 4);
    EXPECT_EQ(s.fault(), c.fault) << c.name;
    EXPECT_EQ(files_.mode(4), ChannelMode::closed) << c.name;
  }
}

TEST_F(FileTableTest, ChecksChannelsAndModes) {
  put("IN.TXT", "A\r\n");
  std::string line;
  EXPECT_EQ(files_.openForReading("IN.TXT", 0).fault(), Fault::badFileNameOrNumber);
  EXPECT_EQ(files_.openForWriting("OUT.TXT", 256).fault(), Fault::badFileNameOrNumber);
  EXPECT_EQ(files_.readLine(7, line).fault(), Fault::badFileNameOrNumber);
  EXPECT_EQ(files_.atEndOfFile(7).fault(), Fault::badFileNameOrNumber);
  EXPECT_EQ(files_.atEndOfFile(0).fault(), Fault::badFileNameOrNumber);
  EXPECT_EQ(files_.writeText(7, "x").fault(), Fault::badFileNameOrNumber);
  files_.close(7);    // not open: ignored
  files_.close(300);  // outside the range: ignored

  ASSERT_TRUE(files_.openForReading("IN.TXT", 1).ok());
  EXPECT_EQ(files_.openForReading("IN.TXT", 1).fault(), Fault::fileAlreadyOpen);
  EXPECT_EQ(files_.writeText(1, "x").fault(), Fault::badFileMode);
  ASSERT_TRUE(files_.openForWriting("OUT.TXT", 255).ok());
  EXPECT_EQ(files_.mode(255), ChannelMode::writing);
  EXPECT_EQ(files_.atEndOfFile(255).fault(), Fault::badFileMode);
  EXPECT_EQ(files_.readLine(255, line).fault(), Fault::inputPastEndOfFile);
}

TEST_F(FileTableTest, ChannelReopensAfterClose) {
  put("ONE.TXT", "1\r\n");
  put("TWO.TXT", "2\r\n");
  std::string line;
  ASSERT_TRUE(files_.openForReading("ONE.TXT", 1).ok());
  files_.close(1);
  ASSERT_TRUE(files_.openForReading("TWO.TXT", 1).ok());
  ASSERT_TRUE(files_.readLine(1, line).ok());
  EXPECT_EQ(line, "2");
  EXPECT_TRUE(files_.atEndOfFile(1).value());
}

TEST_F(FileTableTest, ScreenDeviceWritesItemsToTheConsole) {
  ASSERT_TRUE(files_.openForWriting("scrn:", 2).ok());
  ASSERT_TRUE(files_.openForWriting("CONS:", 3).ok());  // devices never conflict
  EXPECT_TRUE(files_.writeText(2, "HELLO").ok());
  EXPECT_TRUE(files_.writeText(3, std::string(76, '.')).ok());  // does not fit: new row
  EXPECT_TRUE(files_.writeLineEnd(2).ok());
  files_.closeAll();
  EXPECT_EQ(console_.captured(), "HELLO\r\n" + std::string(76, '.') + "\r\n");
}

TEST_F(FileTableTest, KeyboardDeviceReadsStandardInputAndLeavesItOpen) {
  put("KEYS.TXT", "ONE\r\nTWO\r\n");
  const int saved = dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  const int keys = open((dir_ / "KEYS.TXT").c_str(), O_RDONLY);
  ASSERT_GE(keys, 0);
  ASSERT_EQ(dup2(keys, STDIN_FILENO), STDIN_FILENO);
  close(keys);

  std::string line;
  ASSERT_TRUE(files_.openForReading("KYBD:", 1).ok());
  EXPECT_TRUE(files_.readLine(1, line).ok());
  EXPECT_EQ(line, "ONE");
  files_.close(1);
  EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1);  // still open

  dup2(saved, STDIN_FILENO);
  close(saved);
}

// The stamp rule: equal stamps mean equal bytes, except when the kept
// change time lies within the racy window of the read, or after it.
TEST(SourceStamp, EqualStampsAreTrustedOutsideTheRacyWindowOnly) {
  const FileStamp kept{1, 2, 100, 5'000'000'123, 7'000'000'456};
  const int64_t changed = kept.changed;
  struct Case {
    FileStamp now;
    int64_t readAt;
    bool same;
  };
  FileStamp moved = kept;
  const Case cases[] = {
      {kept, changed + kRacyStampWindow + 1, true},
      {kept, changed + kRacyStampWindow, false},  // within the window
      {kept, changed + 1, false},
      {kept, changed - 1'000'000'000, false},  // changed after it was read
      {(moved = kept, moved.changed += 1, moved), changed + 1'000'000'000, false},
      {(moved = kept, moved.modified -= 1, moved), changed + 1'000'000'000, false},
      {(moved = kept, moved.size += 1, moved), changed + 1'000'000'000, false},
      {(moved = kept, moved.index += 1, moved), changed + 1'000'000'000, false},
      {(moved = kept, moved.volume += 1, moved), changed + 1'000'000'000, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sameBytes(kept, c.readAt, c.now), c.same) << c.readAt - changed;
  }
}

// Stamps with whole seconds come from a file system whose clock ticks once
// a second (or once in 2 s): a change within that tick leaves them as they
// were, so they are trusted only 2 s after their change time.
TEST(SourceStamp, WholeSecondStampsAreTrustedTwoSecondsOnly) {
  const FileStamp coarse{1, 2, 100, 5'000'000'000, 7'000'000'000};
  EXPECT_EQ(racyWindow(coarse), kCoarseStampWindow);
  EXPECT_FALSE(sameBytes(coarse, coarse.changed + kRacyStampWindow + 1, coarse));
  EXPECT_FALSE(sameBytes(coarse, coarse.changed + 1'999'999'999, coarse));
  EXPECT_FALSE(sameBytes(coarse, coarse.changed + kCoarseStampWindow, coarse));
  EXPECT_TRUE(sameBytes(coarse, coarse.changed + kCoarseStampWindow + 1, coarse));
  // One time with nanoseconds tells a fine clock.
  const FileStamp fine{1, 2, 100, 5'000'000'000, 7'000'000'001};
  EXPECT_EQ(racyWindow(fine), kRacyStampWindow);
  EXPECT_TRUE(sameBytes(fine, fine.changed + kRacyStampWindow + 1, fine));
}

// The stamp of a file open for reading, and the one look at it by name
// afterwards, see the same file; a change in place moves it.
TEST_F(FileTableTest, AStampTakenByNameMatchesTheOpenFilesUntilItChanges) {
  put("SRC.000", "abc\r\n");
  ASSERT_TRUE(files_.openForReading("SRC.000", 1).ok());
  const std::optional<FileStamp> opened = files_.stamp(1);
  files_.close(1);
  const int64_t readAt = FileTable::clock();
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(files_.stampOf("SRC.000"), opened);
  EXPECT_FALSE(files_.stampOf("OTHER.000").has_value());  // never opened by that name
  // Changed at once, in the racy window: whether or not the file system's
  // clock has moved on, the bytes are not taken to be the same.
  put("SRC.000", "abd\r\n");
  const std::optional<FileStamp> now = files_.stampOf("SRC.000");
  ASSERT_TRUE(now.has_value());
  EXPECT_EQ(now->size, opened->size);
  EXPECT_FALSE(sameBytes(*opened, readAt, *now));
}

}  // namespace
}  // namespace kvx
