// What kvx-run refuses before any frame runs, and what it takes as the
// run's folder: a state folder reached through a symbolic link, a job log
// onto an input, a batch file older than its control or source file,
// --frames that picks nothing; --dry-run's dependencies and the typed
// case of a command in a folder of any path.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "tests/kvx-run/run_helper.h"

namespace kvx::run::test {
namespace {

const std::string kTemplate = "f=!FRAME\r\nx=!X\r\n";

std::vector<std::string> animation(const std::string& command) {
  return {"FRAMES=3", "COMMAND_VAR=ON", "COMMAND=" + command, "!X 1 0", "!X 3 20"};
}

class Guards : public ::testing::Test {
 protected:
  void SetUp() override {
    scene_.program("render", "cat ANIM.VAR > \"$1\"");
    scene_.makeAnimation(animation("render OUT!EXT.TXT"), kTemplate);
  }
  Scene scene_;
};

// A link planted at .kvx-run or any folder of it is refused, by whatever
// run touches the state: rendering, --list, --dry-run.
TEST_F(Guards, StateFolderThroughALinkIsRefused) {
  const fs::path elsewhere = scene_.folder().parent_path() / "elsewhere";
  fs::create_directories(elsewhere);
  for (const std::string link : {".kvx-run", ".kvx-run/claims", ".kvx-run/claims/ANIM.BAT",
                                 ".kvx-run/done/ANIM.BAT", ".kvx-run/outputs/ANIM.BAT"}) {
    fs::remove_all(scene_.folder() / ".kvx-run");
    fs::create_directories((scene_.folder() / link).parent_path());
    fs::create_directory_symlink(elsewhere, scene_.folder() / link);
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"ANIM.BAT"}, {"--list", "ANIM.BAT"}}) {
      const Ran ran = scene_.kvxRun(arguments);
      EXPECT_EQ(ran.status, 2) << link;
      EXPECT_EQ(ran.err, "kvx-run: " + link + " is a symbolic link; refusing to use it\n");
    }
    EXPECT_TRUE(fs::is_empty(elsewhere)) << link;
    EXPECT_FALSE(scene_.has("OUT001.TXT"));
  }
  fs::remove_all(scene_.folder() / ".kvx-run");
}

// --joblog onto any input, by any name, is refused before anything runs,
// and the input is left as it was.
TEST_F(Guards, JobLogOntoAnInputIsRefused) {
  scene_.write("scene.inc", "texture\n");
  fs::create_hard_link(scene_.folder() / "ANIM.BAT", scene_.folder() / "hard.bat");
  fs::create_symlink("ANIM.002", scene_.folder() / "frame.link");
  struct Case {
    std::string log;
    std::string input;
    std::string role;
  };
  for (const Case& c : std::vector<Case>{
           {"ANIM.BAT", "ANIM.BAT", "the batch file"},
           {"./hard.bat", "ANIM.BAT", "the batch file"},
           {"ANIM.002", "ANIM.002", "the frame file ANIM.002"},
           {"frame.link", "ANIM.002", "the frame file ANIM.002"},
           {"ANIM.KVX", "ANIM.KVX", "the control file"},
           {"ANIM.000", "ANIM.000", "the source file"},
           {"scene.inc", "scene.inc", "a --depends file"},
       }) {
    const std::string before = scene_.read(c.input);
    const Ran ran = scene_.kvxRun({"--joblog", c.log, "--depends", "scene.inc", "ANIM.BAT"});
    EXPECT_EQ(ran.status, 2) << c.log;
    EXPECT_EQ(ran.err, "kvx-run: " + c.log + ": refusing to write the job log onto " + c.role +
                           "\n");
    EXPECT_EQ(scene_.read(c.input), before) << c.log;
    EXPECT_FALSE(scene_.has("OUT001.TXT"));
  }
  EXPECT_EQ(scene_.kvxRun({"--joblog", "jobs.log", "ANIM.BAT"}).status, 0);
}

// A batch file older than its control file or its source file was not
// made from them as they are: refused unless --stale says to render it.
TEST_F(Guards, StaleBatchFileIsRefused) {
  for (const std::string input : {"ANIM.KVX", "ANIM.000"}) {
    const auto later = fs::last_write_time(scene_.folder() / "ANIM.BAT") + std::chrono::seconds(5);
    fs::last_write_time(scene_.folder() / input, later);
    const Ran ran = scene_.kvxRun({"ANIM.BAT"});
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.err, "kvx-run: ANIM.BAT is older than " + input +
                           "; run kvx again (or give --stale to render it as it is)\n");
    EXPECT_FALSE(scene_.has("OUT001.TXT"));
    EXPECT_EQ(scene_.kvxRun({"--list", "ANIM.BAT"}).status, 0) << "listing renders nothing";
    EXPECT_EQ(scene_.kvxRun({"--stale", "--frame", "1", "ANIM.BAT"}).status, 0);
    EXPECT_TRUE(scene_.has("OUT001.TXT"));
    fs::remove(scene_.folder() / "OUT001.TXT");
    fs::last_write_time(scene_.folder() / "ANIM.BAT", later + std::chrono::seconds(1));
  }
}

// --frames that picks no frame the batch file renders is an error, as
// --frame is; one frame of it is enough.
TEST_F(Guards, FramesSelectingNothingIsRefused) {
  const Ran none = scene_.kvxRun({"--frames", "500-600", "ANIM.BAT"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "kvx-run: --frames 500-600 selects no frame that ANIM.BAT renders\n");
  EXPECT_EQ(scene_.kvxRun({"--frames", "3-600", "--list", "ANIM.BAT"}).out, "3\n");
}

// --dry-run of a frame rendered before lists the files the command reads,
// never the frame's own recorded output, which the command also names.
TEST_F(Guards, DryRunLeavesOutTheFramesOwnOutputs) {
  scene_.write("scene.pov", "sphere\n");
  scene_.makeAnimation(animation("render OUT!EXT.TXT scene.pov"), kTemplate);
  ASSERT_EQ(scene_.kvxRun({"--frame", "2", "ANIM.BAT"}).status, 0);
  const Ran ran = scene_.kvxRun({"--dry-run", "--frame", "2", "ANIM.BAT"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_NE(ran.out.find("depends on scene.pov (named by the command)\n"), std::string::npos)
      << ran.out;
  EXPECT_EQ(ran.out.find("depends on OUT002.TXT"), std::string::npos) << ran.out;
}

// The command runs in the case it was typed however the batch file is
// spelled and however long the folder's path: the DOS name rules apply to
// the control file's own name only.
TEST_F(Guards, TypedCaseInAFolderOfAnyPath) {
  std::string deep = "deep";
  while (deep.size() < 200) deep += "/a-folder-name-longer-than-eight";
  fs::create_directories(scene_.folder() / deep);
  scene_.write(deep + "/anim.kvx", "FRAMES=2\r\nCOMMAND=render out.txt\r\n");
  scene_.write(deep + "/anim.000", "x\r\n");
  const Ran made = scene_.shell("cd '" + deep + "' && '" KVX_BINARY "' anim");
  ASSERT_EQ(made.status, 0) << made.out;
  for (const std::string spelling : {"anim.bat", "ANIM.BAT"}) {
    const Ran ran = scene_.shell("cd '" + deep + "' && '" KVX_RUN_BINARY "' --dry-run --frame 1 " +
                                 spelling);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.out.find("# frame 1: the command as typed in the control file\n"),
              std::string::npos)
        << spelling << ": " << ran.out;
    EXPECT_NE(ran.out.find("/render out.txt\n"), std::string::npos) << spelling << ": " << ran.out;
  }
}

}  // namespace
}  // namespace kvx::run::test
