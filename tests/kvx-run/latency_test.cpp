// kvx-run's claims under a slow file server, on the real binary: three
// runners over one batch file, each under strace with every file system
// call delayed (by a different time each, so that their calls interleave
// in ever other orders), render each frame once, and no runner's claim is
// released or taken by another while its command runs. The case runs a
// few rounds; KVX_LATENCY_ROUNDS asks for more (bench/kvx-run-latency.sh
// runs 200). Skipped where strace cannot delay calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/kvx-run/run_helper.h"

namespace kvx::run::test {
namespace {

constexpr int kFrames = 6;

int roundsWanted() {
  const char* asked = std::getenv("KVX_LATENCY_ROUNDS");
  const int rounds = asked != nullptr ? std::atoi(asked) : 0;
  return rounds > 0 ? rounds : 2;
}

TEST(KvxRunLatency, SlowFileServerRendersEachFrameOnceUnderItsOwnClaim) {
  // A long run (the bench script) has a folder of its own, so that it may
  // run beside the build's tests.
  Scene scene(std::getenv("KVX_LATENCY_ROUNDS") != nullptr ? "long" : "");
  if (scene.shell("strace -f -qq -o /dev/null --inject=%file:delay_enter=1 true").status != 0) {
    GTEST_SKIP() << "strace cannot delay system calls here";
  }
  const std::string log = (scene.bin() / "ran.log").string();
  const std::string claims = (scene.folder() / ".kvx-run/claims/ANIM.BAT").string();
  // Notes the claim file's inode as the render starts and as it ends: the
  // same file all along, or the claim was released or taken meanwhile.
  scene.program("render", "c=\"" + claims + "/$KVX_FRAME\"; a=$(stat -c %i \"$c\" || echo gone); "
                          "sleep 0.05; cat ANIM.VAR > \"$1\"; b=$(stat -c %i \"$c\" || echo gone); "
                          "echo \"$KVX_FRAME $a $b\" >> '" + log + "'");
  scene.makeAnimation({"FRAMES=" + std::to_string(kFrames), "COMMAND_VAR=ON",
                       "COMMAND=render OUT!EXT.TXT", "!X 1 0", "!X 6 50"},
                      "x=!X\r\n");
  // The leak check of a sanitizer build cannot run under a tracer.
  const std::string runner = std::string("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -o /dev/null --inject=%file:delay_enter=") +
                             "$d '" KVX_RUN_BINARY "' -j 2 --resume ANIM.BAT";
  const int rounds = roundsWanted();
  for (int round = 0; round < rounds; ++round) {
    // Delays of 1 to 5 ms a call, other ones each round.
    const std::string delays = std::to_string(1000 + round * 370 % 4000) + " " +
                               std::to_string(2500 + round * 910 % 2500) + " " +
                               std::to_string(4000 + round * 530 % 1000);
    const Ran ran = scene.shell(
        "rm -rf .kvx-run OUT*.TXT '" + log + "'; for d in " + delays + "; do (" + runner +
        " > ../bin/out.$d 2>&1; echo \"runner $d: exit $?\") & done; wait");
    std::vector<std::string> ends = linesOf(ran.out);
    std::sort(ends.begin(), ends.end());
    ASSERT_EQ(ends.size(), 3u) << ran.out << ran.err;
    for (const std::string& end : ends) {
      const std::string delay = end.substr(7, end.find(':') - 7);
      EXPECT_EQ(end.substr(end.find(':')), ": exit 0")
          << "round " << round << ": " << end << "\n" << scene.read("../bin/out." + delay);
    }
    std::vector<std::string> renders = linesOf(scene.read("../bin/ran.log"));
    std::sort(renders.begin(), renders.end());
    ASSERT_EQ(renders.size(), static_cast<size_t>(kFrames))
        << "round " << round << " (delays " << delays << "): a frame ran twice or not at all\n"
        << scene.read("../bin/ran.log");
    for (int n = 1; n <= kFrames; ++n) {
      const std::string& line = renders[static_cast<size_t>(n - 1)];
      const size_t blank = line.find(' ');
      ASSERT_EQ(line.substr(0, blank), std::to_string(n)) << "round " << round;
      const std::string start = line.substr(blank + 1, line.find(' ', blank + 1) - blank - 1);
      const std::string end = line.substr(line.rfind(' ') + 1);
      EXPECT_NE(start, "gone") << "round " << round << ", frame " << n << ": unclaimed";
      EXPECT_EQ(start, end) << "round " << round << ", frame " << n
                            << ": its claim was released or taken while it rendered";
      char ext[8];
      std::snprintf(ext, sizeof ext, "%03d", n);
      EXPECT_TRUE(scene.has(std::string("OUT") + ext + ".TXT")) << "round " << round;
    }
    EXPECT_EQ(scene.shell("ls -A .kvx-run/claims/ANIM.BAT").out, "")
        << "round " << round << ": a claim was left behind";
    if ((round + 1) % 20 == 0) {
      std::printf("%d rounds passed\n", round + 1);
      std::fflush(stdout);
    }
  }
  std::printf("%d rounds of 3 runners, %d frames each: every frame once, under its own claim\n",
              rounds, kFrames);
}

}  // namespace
}  // namespace kvx::run::test
