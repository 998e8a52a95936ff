// The source stamp on a file system whose stamps have whole seconds: a
// same-size edit of the template in place, within the second of its last
// write, leaves the stamp as it was, so the run must not trust it then.
//
// The file system is an ext4 with 128-byte inodes (no room for nanoseconds)
// in an image file of the test's own, loop-mounted in a mount namespace of
// the test process; where the host does not let the test make one (not
// root, no mkfs.ext4, no loop devices) the case is skipped.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/output_expect.h"
#include "tests/support/files.h"
#include "tests/support/harness.h"

namespace kvx::e2e {
namespace {

bool privateMounts() {
  static const bool entered =
      unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return entered;
}

// An ext4 of 8 MiB with 128-byte inodes, mounted at a folder of the test's
// scratch folder; unmounted and removed when the test ends.
class CoarseDisk {
 public:
  CoarseDisk() = default;
  CoarseDisk(const CoarseDisk&) = delete;
  CoarseDisk& operator=(const CoarseDisk&) = delete;
  ~CoarseDisk() {
    if (mounted_) umount(mountPoint().c_str());
    if (!folder_.empty()) support::removeTree(folder_);
  }

  bool make() {
    if (geteuid() != 0 || !privateMounts()) return false;
    folder_ = support::makeScratchFolder("kvx-e2e-coarse-");
    const std::string image = folder_ + "/disk.img";
    std::filesystem::create_directory(mountPoint());
    const std::string commands = "truncate -s 8M '" + image + "' && mkfs.ext4 -q -F -I 128 '" +
                                 image + "' >/dev/null 2>&1 && mount -o loop,nosuid,nodev '" +
                                 image + "' '" + mountPoint() + "' 2>/dev/null";
    mounted_ = std::system(commands.c_str()) == 0;
    return mounted_;
  }

  std::string mountPoint() const { return folder_ + "/mnt"; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

// At its first call the stand-in archiver rewrites the template in place,
// same size, within the second the run read it in: on this file system
// neither its modification nor its change time moves.
const char kEditingArchiver[] =
    "#!/bin/sh\n"
    "[ -e EDITED ] && exit 0\n"
    ": > EDITED\n"
    "printf 'B=!FRAME\\r\\n' 1<> ANIM.000\n";

TEST(CoarseStamps, SameSecondEditOfTheTemplateReachesTheNextFrames) {
  if (programIsWindows()) GTEST_SKIP() << "mounts are a POSIX host's";
  CoarseDisk disk;
  if (!disk.make()) GTEST_SKIP() << "this host lets the test make no loop-mounted ext4";
  const char* before = std::getenv("KVX_TEST_SCRATCH");
  const std::string kept = before != nullptr ? before : "";
  setenv("KVX_TEST_SCRATCH", disk.mountPoint().c_str(), 1);

  Invocation inv;
  inv.arguments = {"anim"};
  inv.inputs = {{"ANIM.KVX", crlf({"FRAMES=3", "ZIP=ON"})}, {"ANIM.000", "A=!FRAME\r\n"}};
  inv.folders = {"BIN"};
  inv.programs = {{"BIN/pkzip", kEditingArchiver}};
  inv.pathFolder = "BIN";
  inv.withBundledFolder = true;  // no copy of the program on the small disk
  Outcome o = run(inv);
  if (before != nullptr) {
    setenv("KVX_TEST_SCRATCH", kept.c_str(), 1);
  } else {
    unsetenv("KVX_TEST_SCRATCH");
  }

  EXPECT_EQ(o.console, parsedRun(2, 0, 0) + "FRAME 001FRAME 002FRAME 003" + kRunComplete);
  EXPECT_EQ(o.exitStatus, 0);
  EXPECT_EQ(o.files.at("ANIM.001"), "A=1\r\n");
  EXPECT_EQ(o.files.at("ANIM.002"), "B=2\r\n");
  EXPECT_EQ(o.files.at("ANIM.003"), "B=3\r\n");
}

}  // namespace
}  // namespace kvx::e2e
