#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "text/console.h"
#include "text/files.h"
#include "tests/support/scratch_folder.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

// Name lookups keep a directory's listing between lookups; these cases
// change the directory behind the program's back and check that the
// listing never hides the change. The directory's time is set well into the
// past first, so that every change shows however coarse the file system's
// clock is.
class KeptListing : public ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    fs::last_write_time(dir_, fs::last_write_time(dir_) - std::chrono::hours(24));
  }
  void TearDown() override {
    files_.closeAll();
    ScratchFolderTest::TearDown();
  }
  std::string writingPath(const std::string& name) {
    Result<ResolvedName> resolved = files_.resolve(name, Purpose::writing);
    EXPECT_TRUE(resolved.ok()) << name;
    return resolved.value().hostPath;
  }

  Console console_ = Console::capturing();
  FileTable files_{console_};
};

TEST_F(KeptListing, SeesAnEntryAddedAfterALookup) {
  EXPECT_EQ(writingPath("X.TXT"), inDir("X.TXT"));
  touch("x.txt");
  EXPECT_EQ(writingPath("X.TXT"), inDir("x.txt"));
}

TEST_F(KeptListing, DropsAnEntryRemovedWithoutChangingTheDirectoryTime) {
  touch("x.txt");
  EXPECT_EQ(writingPath("X.TXT"), inDir("x.txt"));
  // As when the removal falls in the same tick of the clock as the lookup.
  const fs::file_time_type listed = fs::last_write_time(dir_);
  fs::remove(dir_ / "x.txt");
  fs::last_write_time(dir_, listed);
  EXPECT_EQ(writingPath("X.TXT"), inDir("X.TXT"));
}

// Every folder of a long path spelt in another case is listed to find it;
// all their listings are kept, so that the frame files of a run named
// through such a path (.NNN=/home/me/renders/spin/frames/F) do not list
// each folder again for every name. Shown through what a kept listing
// cannot see: an entry added within the same tick of the clock.
TEST_F(KeptListing, KeepsTheListingsOfEveryFolderOfALongPath) {
  fs::create_directories(dir_ / "aa/b/c/d/e/f/g");
  const std::string name = "AA\\B\\C\\D\\E\\F\\G\\X.TXT";
  const std::string path = inDir("aa/b/c/d/e/f/g/X.TXT");
  EXPECT_EQ(writingPath(name), path);  // lists the top folder and the seven below it
  const fs::file_time_type listed = fs::last_write_time(dir_);
  fs::create_directory(dir_ / "Aa");  // would come first of the two spellings
  fs::last_write_time(dir_, listed);
  EXPECT_EQ(writingPath(name), path);
}

TEST_F(KeptListing, FollowsTheFilesTheProgramCreates) {
  touch("f.002");
  ASSERT_TRUE(files_.openForWriting("F.001", 2).ok());
  files_.close(2);
  ASSERT_TRUE(files_.openForWriting("F.002", 2).ok());  // replaces f.002 by F.002
  files_.close(2);
  ASSERT_TRUE(files_.openForWriting("F.003", 2).ok());
  files_.close(2);
  EXPECT_EQ(entries(), (std::vector<std::string>{"F.001", "F.002", "F.003"}));
  EXPECT_EQ(writingPath("F.002"), inDir("F.002"));
}

TEST_F(KeptListing, ReplacingAFileDoesNotHideAnEarlierOutsideChange) {
  touch("F.001");
  fs::last_write_time(dir_, fs::last_write_time(dir_) - std::chrono::hours(24));
  EXPECT_EQ(writingPath("F.009"), inDir("F.009"));  // lists the directory
  touch("f.002");                                    // an outside program
  ASSERT_TRUE(files_.openForWriting("F.001", 2).ok());  // found as it is spelt
  files_.close(2);
  EXPECT_EQ(writingPath("F.002"), inDir("f.002"));
}

// The source file is opened by the same name at every frame; what the
// second open reads is what the name names then.
TEST_F(KeptListing, OpenedAgainByNameReadsWhatTheNameNamesNow) {
  std::ofstream(dir_ / "SRC.TXT") << "one\r";
  std::string line;
  ASSERT_TRUE(files_.openForReading("SRC.TXT", 1).ok());
  ASSERT_TRUE(files_.readLine(1, line).ok());
  EXPECT_EQ(line, "one");
  files_.close(1);

  fs::remove(dir_ / "SRC.TXT");
  std::ofstream(dir_ / "src.txt") << "two\r";
  ASSERT_TRUE(files_.openForReading("SRC.TXT", 1).ok());
  ASSERT_TRUE(files_.readLine(1, line).ok());
  EXPECT_EQ(line, "two");
  files_.close(1);

  // The byte-equal entry is preferred again once it is back.
  std::ofstream(dir_ / "SRC.TXT") << "three\r";
  ASSERT_TRUE(files_.openForReading("SRC.TXT", 1).ok());
  ASSERT_TRUE(files_.readLine(1, line).ok());
  EXPECT_EQ(line, "three");
  files_.close(1);

  fs::remove(dir_ / "SRC.TXT");
  fs::remove(dir_ / "src.txt");
  EXPECT_EQ(files_.openForReading("SRC.TXT", 1).fault(), Fault::fileNotFound);
}

// A replaced file keeps its permission bits, whether or not they are a
// new file's.
TEST_F(KeptListing, ReplacedFileKeepsItsPermissionBits) {
  for (const fs::perms bits : {fs::perms::owner_read | fs::perms::owner_write,
                               fs::perms::owner_read | fs::perms::owner_write |
                                   fs::perms::group_read | fs::perms::others_read,
                               fs::perms::owner_all}) {
    touch("OUT.TXT");
    fs::permissions(dir_ / "OUT.TXT", bits);
    ASSERT_TRUE(files_.openForReplacing("OUT.TXT", 2).ok());
    ASSERT_TRUE(files_.writeText(2, "new").ok());
    ASSERT_TRUE(files_.commit(2).ok());
    EXPECT_EQ(fs::status(dir_ / "OUT.TXT").permissions(), bits);
  }
}

}  // namespace
}  // namespace kvx
