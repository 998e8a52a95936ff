// GNU parallel spreads the frames: kvx-run lists them, and one kvx-run per
// frame renders it, locally with several jobs and on two simulated hosts
// sharing one folder (parallel's --ssh is a stand-in that runs the command
// here, with the host's name in KVX_TEST_HOST). parallel wraps a remote
// command in the caller's $SHELL and runs nothing (exiting 0) when SHELL is
// unset, as it may be under CI, so the hosts case names one. Skips without
// parallel unless KVX_REQUIRE_PARALLEL is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "tests/kvx-run/example.h"
#include "tests/kvx-run/run_helper.h"

namespace kvx::run::test {
namespace {

constexpr int kFrames = 12;

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// parallel's --ssh stand-in: runs the command here, with the host's name in
// KVX_TEST_HOST.
void fakeSsh(const Scene& scene) {
  scene.program("fake-ssh",
                "while [ $# -gt 0 ]; do case \"$1\" in -*) shift;; *) break;; esac; done\n"
                "KVX_TEST_HOST=$1; export KVX_TEST_HOST; shift\n"
                "[ \"$1\" = \"--\" ] && shift\n"
                "exec /bin/sh -c \"$*\"");
}

// kvx-run's frames on two simulated hosts sharing the scene's folder.
Ran onTwoHosts(const Scene& scene, const std::string& batchFile) {
  const std::string run = quoted(KVX_RUN_BINARY);
  return scene.shell(run + " " + batchFile + " --list | SHELL=/bin/sh parallel --will-cite --ssh " +
                     quoted((scene.bin() / "fake-ssh").string()) +
                     " -S 2/hostA,2/hostB --filter-hosts --retries 2 --env PATH --wd " +
                     quoted(scene.folder().string()) +
                     " " + run + " --resume " + batchFile + " --frame {}");
}

std::string output(int frame) {
  char name[16];
  std::snprintf(name, sizeof name, "OUT%03d.TXT", frame);
  return name;
}

class Parallel : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!installed("parallel")) {
      if (std::getenv("KVX_REQUIRE_PARALLEL") != nullptr) FAIL() << "GNU parallel is not installed";
      GTEST_SKIP() << "GNU parallel is not installed";
    }
    scene_.makeAnimation({"FRAMES=12", "JUMP_START=ON", "COMMAND_VAR=ON",
                          "COMMAND=RENDER OUT!EXT.TXT", "!X 1 0", "!X 12 110"},
                         "f=!FRAME\r\nx=!X\r\n");
    // Each render shows where it ran and the variable file it saw.
    scene_.program("render", "sleep 0.1; { echo \"host=${KVX_TEST_HOST:-here}\"; cat ANIM.VAR; } > \"$1\"");
  }

  // Every frame's output holds its own frame file; the hosts they ran on.
  std::set<std::string> checkOutputs() {
    std::set<std::string> hosts;
    for (int n = 1; n <= kFrames; ++n) {
      const std::vector<std::string> lines = linesOf(scene_.read(output(n)));
      EXPECT_EQ(lines.size(), 3u) << output(n);
      if (lines.size() != 3u) continue;
      hosts.insert(lines[0]);
      EXPECT_EQ(lines[1], "f=" + std::to_string(n) + "\r");
      EXPECT_EQ(lines[2], "x=" + std::to_string(10 * (n - 1)) + "\r");
      EXPECT_TRUE(fs::exists(scene_.folder() / ".kvx-run/done/ANIM.BAT" / std::to_string(n)));
    }
    const fs::path scratch = scene_.folder() / ".kvx-run/scratch";
    EXPECT_TRUE(!fs::exists(scratch) || fs::is_empty(scratch));
    EXPECT_TRUE(fs::is_empty(scene_.tmp()));
    EXPECT_EQ(scene_.kvxRun({"--resume", "--list", "ANIM.BAT"}).out, "")
        << "every frame is recorded as rendered";
    return hosts;
  }

  Scene scene_;
};

TEST_F(Parallel, FramesAsLocalJobs) {
  const std::string run = quoted(KVX_RUN_BINARY);
  const Ran ran = scene_.shell(run + " ANIM.BAT --list | parallel --will-cite -j 4 " + run +
                               " ANIM.BAT --frame {}");
  ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
  EXPECT_EQ(checkOutputs(), std::set<std::string>{"host=here"});
}

TEST_F(Parallel, TwoHostsShareOneFolder) {
  fakeSsh(scene_);
  const Ran ran = onTwoHosts(scene_, "ANIM.BAT");
  ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
  EXPECT_EQ(checkOutputs(), (std::set<std::string>{"host=hostA", "host=hostB"}));
}

// The bundled example rendered by povray on the two hosts gives the images
// of one frame at a time. Skips without povray unless KVX_REQUIRE_POVRAY.
TEST(ParallelExample, TwoHostsGiveTheImagesOfOneAtATime) {
  if (!installed("parallel")) {
    if (std::getenv("KVX_REQUIRE_PARALLEL") != nullptr) FAIL() << "GNU parallel is not installed";
    GTEST_SKIP() << "GNU parallel is not installed";
  }
  if (povrayMissing()) GTEST_SKIP();
  const Scene one("-j1");
  const Scene hosts("-hosts");
  makeExample(one);
  ASSERT_EQ(one.kvxRun({"ORBIT.BAT"}).status, 0);
  makeExample(hosts);
  fakeSsh(hosts);
  const Ran ran = onTwoHosts(hosts, "ORBIT.BAT");
  ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
  expectSameImages(one, hosts);
}

}  // namespace
}  // namespace kvx::run::test
