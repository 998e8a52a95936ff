#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.h"
#include "text/fault.h"
#ifndef _WIN32
#include "text/children.h"
#include "text/folders.h"
#endif

namespace kvx {
namespace {

TEST(Status, SaysItsFaultItsWordsAndTheStepItStopped) {
  EXPECT_EQ(Status().message(), "");
  EXPECT_EQ(Status(Fault::diskFull).message(), "Disk full");

  const Status worded(Fault::fileNotFound, "No such file or directory");
  EXPECT_EQ(worded.fault(), Fault::fileNotFound);
  EXPECT_EQ(worded.reason(), "No such file or directory");
  const Status named = worded.during("cannot make /x/y");
  EXPECT_EQ(named.message(), "cannot make /x/y: No such file or directory");
  EXPECT_EQ(named.reason(), "No such file or directory");
  // A copy carries the words; the original keeps its own.
  const Status copy = named;
  EXPECT_EQ(copy.message(), named.message());
  EXPECT_EQ(worded.message(), "No such file or directory");

  // A plain fault takes its message as the reason; a failure given no
  // words says the step alone; success stays success.
  EXPECT_EQ(Status(Fault::diskFull).during("cannot write a").message(),
            "cannot write a: Disk full");
  EXPECT_EQ(Status(Fault::fileNotFound, "").during("cannot read a").message(), "cannot read a");
  EXPECT_TRUE(Status().during("cannot write a").ok());

  const Result<int> failed = Status(Fault::permissionDenied, "Permission denied");
  EXPECT_EQ(failed.status().message(), "Permission denied");
}

#ifndef _WIN32
class FolderStatus : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = support::makeScratchFolder("kvx-status-"); }
  void TearDown() override { support::removeTree(dir_); }
  std::string dir_;
};

// The fault number says what failed, the reason is the system's words, and
// the message names the step: a caller acts on the first and prints the last.
TEST_F(FolderStatus, FailuresSayWhatFailedInTheSystemsWords) {
  ASSERT_TRUE(makeFolder(dir_ + "/a").ok());
  const Status again = makeFolder(dir_ + "/a");
  EXPECT_EQ(again.fault(), Fault::fileAlreadyExists);
  EXPECT_EQ(again.message(), "cannot make " + dir_ + "/a: File exists");

  std::vector<FolderEntry> entries;
  const Status listed = listFolder(dir_ + "/missing", entries);
  EXPECT_EQ(listed.fault(), Fault::fileNotFound);
  EXPECT_EQ(listed.message(), "cannot list " + dir_ + "/missing: No such file or directory");

  const Status renamed = renameEntry(dir_ + "/missing", dir_ + "/b");
  EXPECT_EQ(renamed.reason(), "No such file or directory");

  ASSERT_TRUE(writeWholeFile(dir_ + "/f", "x", NewFile::exclusive).ok());
  EXPECT_EQ(writeWholeFile(dir_ + "/f", "y", NewFile::exclusive).fault(), Fault::fileAlreadyExists);
  EXPECT_EQ(support::readFile(dir_ + "/f"), "x");
  EXPECT_TRUE(writeWholeFile(dir_ + "/f", "y", NewFile::replacing).ok());
  EXPECT_EQ(support::readFile(dir_ + "/f"), "y");

  ASSERT_TRUE(makeFolders(dir_ + "/p/q/r").ok());
  EXPECT_EQ(ownKind(dir_ + "/p/q/r"), OwnKind::folder);
  EXPECT_EQ(ownKind(dir_ + "/p/none"), OwnKind::missing);
}

TEST_F(FolderStatus, AChildThatCannotStartIsAFailureWithTheSystemsWords) {
  ChildSetup setup;
  setup.program = dir_ + "/no-such-program";
  const Result<ChildId> started = startChild(setup);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.status().reason(), "No such file or directory");

  std::string output;
  setup.program = "/bin/sh";
  setup.arguments = {"-c", "printf out; exit 3"};
  const Result<ChildEnd> ran = captureOutput(setup, output);
  ASSERT_TRUE(ran.ok());
  EXPECT_EQ(output, "out");
  EXPECT_EQ(ran.value().status(), 3);
}
#endif

}  // namespace
}  // namespace kvx
