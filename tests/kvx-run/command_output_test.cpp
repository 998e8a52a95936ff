// Where a frame's command output goes: the frame's log under
// .kvx-run/logs/BATCHFILE whenever kvx-run shows its progress bar (a
// terminal) or runs more than one frame at once, straight through with one
// job off a terminal, and straight through at any -j with --verbose.
#include <gtest/gtest.h>

#include "kvx-run/options.h"
#include "tests/kvx-run/run_helper.h"

namespace kvx::run::test {
namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(CommandOutput, DefaultLogsFollowTheJobsTheBarAndVerbose) {
  struct Case {
    int jobs;
    bool bar;
    bool verbose;
    bool logs;
  };
  for (const Case& c : std::vector<Case>{{1, false, false, false},
                                         {1, true, false, true},
                                         {1, true, true, false},
                                         {4, false, false, true},
                                         {4, true, false, true},
                                         {4, false, true, false}}) {
    Options options;
    options.jobs = c.jobs;
    options.verbose = c.verbose;
    EXPECT_EQ(logsByDefault(options, c.bar), c.logs)
        << "-j " << c.jobs << (c.bar ? " on a terminal" : "") << (c.verbose ? " -v" : "");
  }
}

class TalkingRenderer : public testing::Test {
 protected:
  void SetUp() override {
    scene_.makeAnimation({"FRAMES=3", "COMMAND_VAR=ON", "COMMAND=talk OUT!EXT.TXT"},
                         "frame !FRAME\r\n");
    // A renderer that talks on both streams, as povray does.
    scene_.program("talk",
                   "echo \"renderer says $KVX_FRAME\"; echo \"renderer warns $KVX_FRAME\" >&2\n"
                   "cp ANIM.VAR \"$1\"");
  }

  // kvx-run with `options` on a terminal that draws the bar (script(1)).
  Ran onTerminal(const std::string& options) const {
    return scene_.shell(std::string("TERM=xterm script -qec \"'") + KVX_RUN_BINARY + "' " +
                        options + " ANIM.BAT\" /dev/null");
  }

  std::string log(int frame) const {
    return scene_.read(".kvx-run/logs/ANIM.BAT/frame-00" + std::to_string(frame) + ".log");
  }

  Scene scene_;
};

// -j 1 on a terminal: the bar as with -j N, the renderer's lines in the
// frames' logs.
TEST_F(TalkingRenderer, OneJobOnATerminalDrawsTheBarAndWritesLogs) {
  if (!installed("script")) GTEST_SKIP() << "script is not installed";
  const Ran ran = onTerminal("-j 1");
  EXPECT_EQ(ran.status, 0) << ran.out;
  EXPECT_FALSE(contains(ran.out, "renderer")) << ran.out;
  EXPECT_TRUE(contains(ran.out, "##]  3/3 frames  0:00:0")) << ran.out;
  EXPECT_TRUE(contains(ran.out, "\r\033[Kkvx-run: 3 of 3 frames rendered in ")) << ran.out;
  for (int frame = 1; frame <= 3; ++frame) {
    const std::string n = std::to_string(frame);
    EXPECT_EQ(log(frame), "renderer says " + n + "\nrenderer warns " + n + "\n");
    EXPECT_EQ(scene_.read("OUT00" + n + ".TXT"), "frame " + n + "\r\n");
  }
}

// --verbose on a terminal: the renderer's lines on the terminal, no logs.
TEST_F(TalkingRenderer, VerboseShowsTheCommandsOutput) {
  if (!installed("script")) GTEST_SKIP() << "script is not installed";
  for (const char* option : {"-v", "--verbose"}) {
    const Ran ran = onTerminal(option);
    EXPECT_EQ(ran.status, 0) << ran.out;
    EXPECT_TRUE(contains(ran.out, "renderer says 2")) << ran.out;
    EXPECT_TRUE(contains(ran.out, "renderer warns 3")) << ran.out;
    EXPECT_FALSE(scene_.has(".kvx-run/logs")) << option;
  }
}

// Off a terminal one job writes straight through, as a script or a Slurm
// task's output file expects; --verbose does so at -j N too.
TEST_F(TalkingRenderer, OffATerminalOneJobAndVerboseWriteStraightThrough) {
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{"ANIM.BAT"}, {"-j", "2", "-v", "ANIM.BAT"}}) {
    const Ran ran = scene_.kvxRun(options);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(contains(ran.out, "renderer says 1\n")) << ran.out;
    EXPECT_TRUE(contains(ran.err, "renderer warns 3\n")) << ran.err;
    EXPECT_FALSE(scene_.has(".kvx-run/logs")) << options[0];
  }
  const Ran logged = scene_.kvxRun({"-j", "2", "ANIM.BAT"});
  EXPECT_EQ(logged.status, 0) << logged.err;
  EXPECT_FALSE(contains(logged.out + logged.err, "renderer")) << logged.out << logged.err;
  EXPECT_EQ(log(2), "renderer says 2\nrenderer warns 2\n");
}

}  // namespace
}  // namespace kvx::run::test
