// Runs whose files fail under them: writes that a full disk refuses, part of
// the way through a file or from its first byte; a source file that cannot
// be read; a folder that cannot be written. A failed write ends the run
// with its message and exit status 1: a frame file is whole or absent, and
// the batch file holds whole blocks for the frame files on disk. A file
// that cannot be opened or created ends the run with its message. Every
// run leaves every other file as it was.
//
// The small and the read-only file systems are mounted in a mount namespace
// of this test process, which the program's process inherits; they vanish
// with it. Where the host does not let the tests mount (not root, no
// namespaces), those cases skip.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/e2e/output_expect.h"
#include "tests/support/harness.h"

namespace kvx::e2e {
namespace {

std::string contentOf(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The files of a host folder (not recursive) and their bytes.
Files filesIn(const std::string& folder) {
  Files files;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") files[name] = contentOf(folder + "/" + name);
    }
    closedir(dir);
  }
  return files;
}

std::string upper(std::string text) {
  for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return text;
}

bool privateMounts() {
  static const bool entered =
      unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return entered;
}

// A tmpfs of its own at a new folder kfXXXXXX in $TMPDIR (or /tmp), not in
// the build tree: its absolute name appears in console lines whose 80-column
// layout the expected bytes fix, so it must stay short. Unmounted and removed
// when the test ends. The folder's name is a valid 8.3 name part, so a
// control file can name it (in upper case: the lookup ignores case).
class SmallDisk {
 public:
  SmallDisk() = default;
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  ~SmallDisk() {
    if (mounted_) umount(path_.c_str());
    if (!path_.empty()) rmdir(path_.c_str());
  }

  // False when this host does not let the test mount.
  bool mountWithSize(const std::string& size) {
    if (!privateMounts()) return false;
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kfXXXXXX";
    if (mkdtemp(folder.data()) == nullptr) return false;
    path_ = folder;
    const std::string options = "size=" + size + ",mode=0755";
    mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    return mounted_;
  }

  bool makeReadOnly() {
    return mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                 nullptr) == 0;
  }

  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
  }

  // Bytes the file system can hold.
  size_t capacity() const {
    struct statvfs info {};
    statvfs(path_.c_str(), &info);
    return static_cast<size_t>(info.f_bsize) * info.f_blocks;
  }

  const std::string& path() const { return path_; }
  // The folder as a control file names it.
  std::string dosName() const { return upper(path_); }

 private:
  std::string path_;
  bool mounted_ = false;
};

#define SKIP_UNLESS_MOUNTED(disk, size)                                           \
  do {                                                                            \
    if (programIsWindows()) GTEST_SKIP() << "mounts are a POSIX host's";          \
    if (!(disk).mountWithSize(size)) GTEST_SKIP() << "this host lets no test mount"; \
  } while (0)

// A source file of `lines` lines of 78 bytes each (line end included), with
// !X in every line.
std::string sourceOfLines(size_t lines) {
  std::string source;
  for (size_t i = 0; i < lines; ++i) source += "x=!X " + std::string(71, 'a' + i % 26) + "\r\n";
  return source;
}

TEST(FullDisk, BatchFileOnAFullDeviceEndsTheRun) {
  if (programIsWindows()) GTEST_SKIP() << "a full device is a POSIX host's";
  if (!support::scratchTakesFullDevices()) GTEST_SKIP() << "a private full device needs root";
  // A full device of the case's own in dev/, named in upper case: the
  // lookup ignores case. The "." part keeps ".BAT" from being appended; it
  // names the folder itself.
  Invocation invocation;
  invocation.arguments = {"anim"};
  invocation.inputs = {{"ANIM.KVX", crlf({"FRAMES=2", ".BAT=DEV/./FULL", "!X 1 0", "!X 2 10"})},
                       {"ANIM.000", "x=!X\r\n"}};
  invocation.folders = {"dev"};
  invocation.fullDevices = {"dev/full"};
  Outcome o = run(invocation);
  EXPECT_EQ(o.console,
            parsedRun(4, 1, 1) + "\r\nERROR: Disk full writing batch file DEV/./FULL\r\n");
  EXPECT_EQ(o.exitStatus, 1);
  // The device is written to, never replaced.
  Files expected = invocation.inputs;
  expected["dev/full"] = "<device>";
  EXPECT_EQ(o.files, expected);
}

TEST(FullDisk, HeaderLargerThanTheDiskLeavesAnEmptyBatchFile) {
  SmallDisk disk;
  SKIP_UNLESS_MOUNTED(disk, "8k");
  // 300 dispatch lines make a header larger than the disk.
  const Files inputs = {
      {"ANIM.KVX", crlf({"FRAMES=300", "JUMP_START=ON",
                         ".BAT=" + disk.dosName() + "/ANIM.BAT", "!X 1 5"})},
      {"ANIM.000", "x=!X\r\n"}};
  Outcome o = run({"anim"}, inputs);
  EXPECT_EQ(o.console, parsedRun(4, 0, 1) + "\r\nERROR: Disk full writing batch file " +
                           disk.dosName() + "/ANIM.BAT\r\n");
  EXPECT_EQ(o.exitStatus, 1);
  EXPECT_EQ(o.files, inputs);
  EXPECT_EQ(filesIn(disk.path()), (Files{{"ANIM.BAT", ""}}));
}

TEST(FullDisk, BatchFileKeepsItsWholeBlocksAndTheRunEnds) {
  SmallDisk disk;
  SKIP_UNLESS_MOUNTED(disk, "8k");
  // Blocks of 208 bytes fill the disk part of the way through the run.
  auto control = [](const std::string& batch) {
    return crlf({"FRAMES=200", ".BAT=" + batch, "COMMAND=" + std::string(180, 'R')});
  };
  const std::string source = "x\r\n";
  Outcome sound = run({"anim"}, {{"ANIM.KVX", control("SOUND.BAT")}, {"ANIM.000", source}});
  const std::string full = sound.files["SOUND.BAT"];
  ASSERT_GT(full.size(), disk.capacity());

  const Files inputs = {{"ANIM.KVX", control(disk.dosName() + "/ANIM.BAT")}, {"ANIM.000", source}};
  Outcome o = run({"anim"}, inputs);
  EXPECT_EQ(o.exitStatus, 1);
  const Files onDisk = filesIn(disk.path());
  ASSERT_EQ(onDisk.size(), 1u);
  const std::string& kept = onDisk.at("ANIM.BAT");
  const size_t block = crlf({"  copy ANIM.001 ANIM.VAR", "  " + std::string(180, 'R')}).size();
  ASSERT_GT(kept.size(), kHeader.size());
  ASSERT_EQ((kept.size() - kHeader.size()) % block, 0u) << "a block is cut";
  EXPECT_EQ(kept, full.substr(0, kept.size()));
  // The frame whose block did not fit is the last one shown; every frame
  // file is whole, and those before it have their blocks.
  const int blocks = static_cast<int>((kept.size() - kHeader.size()) / block);
  std::vector<int> shown;
  for (int f = 1; f <= blocks + 1; ++f) shown.push_back(f);
  EXPECT_EQ(o.console, parsedRun(3, 0, 0) + frameProgress(shown) +
                           "\r\nERROR: Disk full writing batch file " + disk.dosName() +
                           "/ANIM.BAT\r\n");
  Files expected = inputs;
  for (int f : shown) expected["ANIM." + std::string(f < 10 ? "00" : f < 100 ? "0" : "") +
                               std::to_string(f)] = source;
  EXPECT_EQ(o.files, expected);
}

TEST(FullDisk, FrameFileThatDoesNotFitIsAbsentAndEndsTheRun) {
  SmallDisk disk;
  SKIP_UNLESS_MOUNTED(disk, "12k");
  // Each frame file holds five eighths of the disk: the first fits, the
  // second does not.
  const std::string source = sourceOfLines(disk.capacity() * 5 / 8 / 80);
  auto control = [](const std::string& prefix) {
    return crlf({"FRAMES=3", ".NNN=" + prefix, "!X 1 1", "!X 3 3"});
  };
  Outcome sound = run({"anim"}, {{"ANIM.KVX", control("SOUND")}, {"ANIM.000", source}});

  const std::string prefix = disk.dosName() + "/F";
  const Files inputs = {{"ANIM.KVX", control(prefix)}, {"ANIM.000", source}};
  Outcome o = run({"anim"}, inputs);
  EXPECT_EQ(o.console, parsedRun(4, 1, 1) + frameProgress({1, 2}) +
                           "\r\nERROR: Disk full writing frame file " + prefix + ".002\r\n");
  EXPECT_EQ(o.exitStatus, 1);
  Files expected = inputs;
  expected["ANIM.BAT"] = kHeader + crlf({"  copy " + prefix + ".001 ANIM.VAR", "  "});
  EXPECT_EQ(o.files, expected);
  // No temporary file is left behind.
  EXPECT_EQ(filesIn(disk.path()), (Files{{"F.001", sound.files["SOUND.001"]}}));
}

TEST(UnreadableSource, FolderNamedAsTheSourceEndsTheRunAtTheFirstRenderedFrame) {
  Invocation inv;
  inv.arguments = {"anim"};
  inv.inputs = {{"ANIM.KVX", crlf({"FRAMES=3", "START=2", "!X 1 0"})}};
  inv.folders = {"ANIM.000"};
  Outcome o = run(inv);
  EXPECT_EQ(o.console, parsedRun(3, 0, 1) + frameProgress({2}) +
                           "\r\nERROR: Unable to open source file ANIM.000\r\n");
  EXPECT_EQ(o.exitStatus, 1);
  EXPECT_EQ(o.files, (Files{{"ANIM.KVX", inv.inputs["ANIM.KVX"]}, {"ANIM.BAT", kHeader}}));
}

class ReadOnlyFolder : public ::testing::Test {
 protected:
  // The control file and the source file in a folder that cannot be
  // written; false when the host lets no test mount.
  bool prepare(const std::string& control) {
    if (!disk_.mountWithSize("64k")) return false;
    inputs_ = {{"ANIM.KVX", control}, {"ANIM.000", "x\r\n"}};
    for (const auto& [name, bytes] : inputs_) disk_.put(name, bytes);
    return disk_.makeReadOnly();
  }

  SmallDisk disk_;
  Files inputs_;
};

TEST_F(ReadOnlyFolder, RefusesTheBatchFile) {
  if (programIsWindows()) GTEST_SKIP() << "mounts are a POSIX host's";
  if (!prepare(crlf({"FRAMES=2"}))) GTEST_SKIP() << "this host lets no test mount";
  Outcome o = run({disk_.path() + "/anim"}, {});
  EXPECT_EQ(o.console, parsedRun(1, 0, 0) + "\r\nERROR: Cannot create batch file " +
                           disk_.dosName() + "/ANIM.BAT\r\n");
  EXPECT_EQ(o.exitStatus, 1);
  EXPECT_TRUE(o.files.empty());
  EXPECT_EQ(filesIn(disk_.path()), inputs_);
}

TEST_F(ReadOnlyFolder, RefusesTheFirstFrameFileAndKeepsTheBatchHeader) {
  if (programIsWindows()) GTEST_SKIP() << "mounts are a POSIX host's";
  // The batch file goes to the writable folder the run starts in.
  if (!prepare(crlf({"FRAMES=2", ".BAT=OUT"}))) GTEST_SKIP() << "this host lets no test mount";
  Outcome o = run({disk_.path() + "/anim"}, {});
  EXPECT_EQ(o.console, parsedRun(2, 0, 0) + frameProgress({1}) +
                           "\r\nERROR: Unable to create frame file " + disk_.dosName() +
                           "/ANIM.001\r\n");
  EXPECT_EQ(o.exitStatus, 1);
  EXPECT_EQ(o.files, (Files{{"OUT.BAT", kHeader}}));
  EXPECT_EQ(filesIn(disk_.path()), inputs_);
}

}  // namespace
}  // namespace kvx::e2e
