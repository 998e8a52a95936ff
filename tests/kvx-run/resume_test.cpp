// --resume as processes on a farm rely on it, and the controls around it:
// records that list outputs and dependencies, failed re-runs, claims on
// frames being rendered (two processes, a stale claim, a SIGKILL), output
// clashes across processes, --timeout (seconds and a share), --joblog,
// --dry-run and the frame's environment.
#include <signal.h>
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/kvx-run/run_helper.h"

namespace kvx::run::test {
namespace {

const std::string kTemplate = "f=!FRAME\r\nx=!X\r\n";

std::vector<std::string> animation(const std::string& command) {
  return {"FRAMES=5", "COMMAND_VAR=ON", "COMMAND=" + command, "!X 1 0", "!X 5 40"};
}

std::string frameFile(int n) {
  return "f=" + std::to_string(n) + "\r\nx=" + std::to_string(10 * (n - 1)) + "\r\n";
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Whether process `process` lives (a zombie does not).
bool alive(long process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const size_t name = text.rfind(')');
  return name != std::string::npos && name + 2 < text.size() && text[name + 2] != 'Z';
}

// Waits until `done` holds, up to `seconds`: for what real processes do in
// their own time.
bool waitUntil(const std::function<bool()>& done, int seconds) {
  for (int i = 0; i < seconds * 50; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// A stand-in renderer that copies the variable file to its output and notes
// each render in bin/renders.log; renders() takes the notes and clears them.
class Farm : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = (scene_.bin() / "renders.log").string();
    scene_.program("render", "cat ANIM.VAR > \"$1\"; echo \"$1\" >> " + log_);
  }
  std::string renders() {
    const std::string text = scene_.read("../bin/renders.log");
    fs::remove(log_);
    return text;
  }
  void waitFor(const std::string& name) {
    for (int i = 0; i < 2500 && !fs::exists(scene_.bin() / name); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fs::exists(scene_.bin() / name)) << name;
  }
  Scene scene_;
  std::string log_;
};

// An output deleted or changed after its frame rendered renders that frame
// again; the others stay skipped.
TEST_F(Farm, OutputsDeletedOrChangedRenderAgain) {
  scene_.makeAnimation(animation("render OUT!EXT.TXT"), kTemplate);
  ASSERT_EQ(scene_.kvxRun({"-j", "2", "ANIM.BAT"}).status, 0);
  renders();
  fs::remove(scene_.folder() / "OUT002.TXT");
  scene_.write("OUT004.TXT", "damaged");
  EXPECT_EQ(scene_.kvxRun({"--resume", "--list", "ANIM.BAT"}).out, "2\n4\n");
  const Ran ran = scene_.kvxRun({"--resume", "ANIM.BAT"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(renders(), "OUT002.TXT\nOUT004.TXT\n");
  EXPECT_EQ(scene_.read("OUT004.TXT"), frameFile(4));
  EXPECT_EQ(scene_.kvxRun({"--resume", "--list", "ANIM.BAT"}).out, "");
}

// The scene file the command names counts without being told, a texture
// with --depends: editing either renders every frame again. --dry-run says
// what counts.
TEST_F(Farm, EditedDependenciesRenderEveryFrameAgain) {
  scene_.write("scene.pov", "sphere\n");
  scene_.write("tex.png", "red\n");
  scene_.program("render", "cat \"${1#+I}\" ANIM.VAR > \"$2\"; echo \"$2\" >> " + log_);
  scene_.makeAnimation(animation("render +Iscene.pov OUT!EXT.TXT"), kTemplate);
  const Ran dry = scene_.kvxRun({"--dry-run", "--depends", "tex.png", "--frames", "1", "ANIM.BAT"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out, "# frame 1: the command as typed in the control file; depends on "
                     "scene.pov (named by the command), tex.png (--depends)\n"
                     "cd " + scene_.folder().string() + " && cp -- ANIM.001 ANIM.VAR && "
                     "KVX_FRAME=1 KVX_EXT=001 KVX_FILE=ANIM.001 KVX_VAR=ANIM.VAR " +
                         (scene_.bin() / "render").string() + " +Iscene.pov OUT001.TXT\n");
  EXPECT_EQ(renders(), "") << "a dry run runs nothing";
  ASSERT_EQ(scene_.kvxRun({"--depends", "tex.png", "ANIM.BAT"}).status, 0);
  EXPECT_EQ(scene_.read("OUT003.TXT"), "sphere\n" + frameFile(3));
  renders();
  const std::vector<std::string> resume = {"--resume", "--depends", "tex.png", "ANIM.BAT"};
  ASSERT_EQ(scene_.kvxRun(resume).status, 0);
  EXPECT_EQ(renders(), "") << "nothing changed";
  scene_.write("scene.pov", "cube\n");
  ASSERT_EQ(scene_.kvxRun(resume).status, 0);
  EXPECT_EQ(linesOf(renders()).size(), 5u);
  EXPECT_EQ(scene_.read("OUT003.TXT"), "cube\n" + frameFile(3));
  scene_.write("tex.png", "blue\n");
  ASSERT_EQ(scene_.kvxRun(resume).status, 0);
  EXPECT_EQ(linesOf(renders()).size(), 5u);
  const Ran missing = scene_.kvxRun({"--depends", "none.png", "ANIM.BAT"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "kvx-run: --depends none.png: cannot read it\n");
}

// --resume knows a rendered frame's outputs by its record (size and
// time): it never opens them, however large they are.
TEST_F(Farm, ResumeReadsNoOutput) {
  if (!installed("strace")) GTEST_SKIP() << "strace is not installed";
  scene_.makeAnimation(animation("render OUT!EXT.TXT"), kTemplate);
  ASSERT_EQ(scene_.kvxRun({"ANIM.BAT"}).status, 0);
  const std::string trace = (scene_.bin() / "opens.log").string();
  const Ran ran = scene_.shell("strace -f -qq -e trace=open,openat -o '" + trace + "' '" +
                               KVX_RUN_BINARY + "' --resume --list ANIM.BAT");
  if (ran.status != 0 && ran.out.empty()) GTEST_SKIP() << "strace cannot trace here: " << ran.err;
  EXPECT_EQ(ran.out, "");
  const std::string opens = scene_.read("../bin/opens.log");
  EXPECT_NE(opens.find("ANIM.001"), std::string::npos) << "the trace shows the frame files";
  EXPECT_EQ(opens.find("OUT00"), std::string::npos) << opens;
}

// A re-run whose command fails leaves the good output as it was, keeps what
// it wrote in the frame's folder beside the logs, and removes the record:
// the next --resume renders the frame again.
TEST_F(Farm, FailingRerunNeverReplacesTheGoodOutput) {
  scene_.makeAnimation(animation("render OUT!EXT.TXT"), kTemplate);
  ASSERT_EQ(scene_.kvxRun({"ANIM.BAT"}).status, 0);
  scene_.program("render", "rm -f \"$1\"; echo partial > \"$1\"; exit 4");
  const Ran ran = scene_.kvxRun({"--frame", "3", "ANIM.BAT"});
  EXPECT_EQ(ran.status, 1);
  const std::string kept = (scene_.folder() / ".kvx-run/logs/ANIM.BAT/frame-003").string();
  EXPECT_TRUE(contains(ran.err, "kvx-run: frame 3: the command failed (exit status 4); its "
                                "outputs are kept in " + kept + "\n"))
      << ran.err;
  EXPECT_EQ(scene_.read("OUT003.TXT"), frameFile(3));
  EXPECT_EQ(scene_.read(".kvx-run/logs/ANIM.BAT/frame-003/OUT003.TXT"), "partial\n");
  EXPECT_EQ(scene_.kvxRun({"--resume", "--list", "ANIM.BAT"}).out, "3\n");
}

// A second process on a frame that one renders: with --no-wait it leaves
// the frame, says whose it is and exits 3, and --list marks the frame; a
// third one waits for the frame (or finds it done), which the first renders,
// and skips it.
TEST_F(Farm, TwoProcessesOnOneFrame) {
  scene_.program("render", "touch " + (scene_.bin() / "started").string() +
                               "; while [ ! -e " + (scene_.bin() / "go").string() +
                               " ]; do sleep 0.02; done; cat ANIM.VAR > \"$1\"; echo \"$1\" >> " +
                               log_);
  scene_.makeAnimation(animation("render OUT!EXT.TXT"), kTemplate);
  const std::string here = linesOf(scene_.shell("hostname").out).at(0);
  const pid_t first = scene_.startKvxRun({"--resume", "--frame", "2", "ANIM.BAT"});
  waitFor("started");
  const Ran second = scene_.kvxRun({"--no-wait", "--resume", "--frame", "2", "ANIM.BAT"});
  EXPECT_EQ(second.status, 3) << second.err;
  EXPECT_TRUE(contains(second.err, "kvx-run: frame 2 is held by host " + here + " (renewed "))
      << second.err;
  EXPECT_TRUE(contains(second.err, " s ago); not rendered\n")) << second.err;
  const Ran list = scene_.kvxRun({"--resume", "--list", "ANIM.BAT"});
  EXPECT_TRUE(contains(list.out, "1\n2 held by host " + here + " (renewed ")) << list.out;
  const pid_t third = scene_.startKvxRun({"--resume", "--frame", "2", "ANIM.BAT"});
  scene_.write("../bin/go", "");
  EXPECT_EQ(scene_.finish(first).status, 0);
  const Ran waited = scene_.finish(third);
  EXPECT_EQ(waited.status, 0);
  EXPECT_TRUE(contains(waited.err, "kvx-run: frame 2 already rendered, skipped")) << waited.err;
  EXPECT_EQ(renders(), "OUT002.TXT\n") << "rendered once";
  EXPECT_EQ(std::distance(fs::directory_iterator(scene_.folder() / ".kvx-run/claims/ANIM.BAT"),
                          {}),
            0)
      << "every claim released";
}

// What makes a claim stale, on real files: a holder of this host that is
// gone, a lease not renewed for --claim-timeout (by the file's time), one
// dated ahead of the file system's clock. A live lease of another host is
// left to it.
TEST_F(Farm, StaleClaimsAreTakenOver) {
  scene_.makeAnimation(animation("render OUT!EXT.TXT"), kTemplate);
  const std::string here = linesOf(scene_.shell("hostname").out).at(0);
  const std::string boot = linesOf(scene_.shell("cat /proc/sys/kernel/random/boot_id").out).at(0);
  const std::string claim = ".kvx-run/claims/ANIM.BAT/4";
  const auto now = fs::file_time_type::clock::now();
  struct Case {
    std::string text;
    fs::file_time_type::duration age;
    std::vector<std::string> options;
    bool renders;
  };
  const std::string other = "host elsewhere\nboot b\nprocess 1\nstarted 5\nname .4.x\n";
  for (const Case& c : std::vector<Case>{
           {"host " + here + "\nboot " + boot + "\nprocess 2147483646\nstarted 5\nname .4.y\n",
            {}, {}, true},
           {other, std::chrono::seconds(100), {"--claim-timeout", "50"}, true},
           {other, -std::chrono::hours(1), {}, true},
           {other, {}, {}, false},
           {"host elsewhere\nprocess 1\nstarted 1767225600\n", {}, {}, false},
       }) {
    fs::remove_all(scene_.folder() / ".kvx-run");
    scene_.write(claim, c.text);
    fs::last_write_time(scene_.folder() / claim, now - c.age);
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"--no-wait", "--frame", "4", "ANIM.BAT"});
    const Ran ran = scene_.kvxRun(arguments);
    EXPECT_EQ(ran.status, c.renders ? 0 : 3) << c.text << ran.err;
    EXPECT_EQ(renders(), c.renders ? "OUT004.TXT\n" : "") << c.text << ran.err;
    EXPECT_EQ(fs::exists(scene_.folder() / claim), !c.renders);
  }
}

// SIGKILL of kvx-run mid-frame: the frames it was rendering have no
// record, their claims name a process that is gone, and --resume renders
// exactly the frames not done.
TEST_F(Farm, KilledMidFrameThenResumed) {
  scene_.program("render", "case \"$1\" in OUT003.TXT|OUT004.TXT) touch " +
                               (scene_.bin() / "started-").string() +
                               "\"$1\"; sleep 30;; esac; cat ANIM.VAR > \"$1\"; echo \"$1\" >> " +
                               log_);
  scene_.makeAnimation(animation("render OUT!EXT.TXT"), kTemplate);
  const fs::path scratch = scene_.folder().parent_path() / "tmp";
  const std::vector<std::string> where = {"--scratch-dir", scratch.string()};
  std::vector<std::string> arguments = where;
  arguments.insert(arguments.end(), {"-j", "2", "ANIM.BAT"});
  const pid_t runner = scene_.startKvxRun(arguments);
  // Killed once both frames' commands run.
  waitFor("started-OUT003.TXT");
  waitFor("started-OUT004.TXT");
  ::kill(-runner, SIGKILL);  // kvx-run and its commands, as an out-of-memory kill of the job
  scene_.finish(runner);
  EXPECT_FALSE(fs::exists(scene_.folder() / ".kvx-run/done/ANIM.BAT/3"));
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch), {}), 1) << "the killed run's folder";
  // Its commands end a moment after it, and their keepers' lock with them.
  const std::string owner = ((*fs::directory_iterator(scratch)).path() / "owner").string();
  EXPECT_TRUE(waitUntil(
      [&] { return scene_.shell("flock -n '" + owner + "' true").status == 0; }, 10));
  const std::string done = renders();
  scene_.program("render", "cat ANIM.VAR > \"$1\"; echo \"$1\" >> " + log_);
  arguments = where;
  arguments.insert(arguments.end(), {"--resume", "ANIM.BAT"});
  const Ran ran = scene_.kvxRun(arguments);
  EXPECT_EQ(ran.status, 0) << ran.err;
  // Both frames the killed run rendered were done and recorded before it
  // started the next two.
  std::vector<std::string> first = linesOf(done);
  std::vector<std::string> then = linesOf(renders());
  std::sort(first.begin(), first.end());
  std::sort(then.begin(), then.end());
  EXPECT_EQ(first, (std::vector<std::string>{"OUT001.TXT", "OUT002.TXT"}));
  EXPECT_EQ(then, (std::vector<std::string>{"OUT003.TXT", "OUT004.TXT", "OUT005.TXT"}));
  std::string left;
  for (const auto& e : fs::recursive_directory_iterator(scratch)) left += e.path().string() + "\n";
  EXPECT_EQ(left, "") << "the next run removed the killed run's scratch folders";
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(scene_.read("OUT00" + std::to_string(n) + ".TXT"), frameFile(n));
  EXPECT_EQ(scene_.kvxRun({"--resume", "--list", "ANIM.BAT"}).out, "");
}

// kvx-run killed on its own (SIGKILL, as `scancel --signal=KILL` gives the
// batch step): its commands die with it, a renderer's own child in the
// background too, and the next run on the host removes its scratch folder.
TEST_F(Farm, CommandsDieWithAKilledRun) {
  const std::string sleeper = (scene_.bin() / "sleeper").string();
  scene_.program("render", "sleep 60 & echo $! > " + sleeper + "; touch " +
                               (scene_.bin() / "started").string() + "; wait");
  scene_.makeAnimation(animation("render OUT!EXT.TXT"), kTemplate);
  const fs::path scratch = scene_.folder().parent_path() / "tmp";
  const pid_t runner =
      scene_.startKvxRun({"--scratch-dir", scratch.string(), "--frame", "2", "ANIM.BAT"});
  waitFor("started");
  ::kill(runner, SIGKILL);
  scene_.finish(runner);
  const long process = std::stol(scene_.read("../bin/sleeper"));
  EXPECT_TRUE(waitUntil([&] { return !alive(process); }, 10)) << "the renderer's child lives on";
  if (alive(process)) ::kill(static_cast<pid_t>(process), SIGKILL);
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch), {}), 1) << "the killed run's folder";
  // The command's keeper ends with its group, a moment after the child
  // may be seen gone, and its lock on the folder's owner file with it.
  const std::string owner = ((*fs::directory_iterator(scratch)).path() / "owner").string();
  EXPECT_TRUE(waitUntil(
      [&] { return scene_.shell("flock -n '" + owner + "' true").status == 0; }, 10))
      << "the keeper lives on";
  scene_.program("render", "cat ANIM.VAR > \"$1\"");
  EXPECT_EQ(scene_.kvxRun({"--scratch-dir", scratch.string(), "--frame", "3", "ANIM.BAT"}).status,
            0);
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch), {}), 0);
}

// A scratch folder whose owner is gone but whose lock someone holds (a
// command of that run, still ending) is left alone; once the lock is
// free, the next run removes it.
TEST_F(Farm, ScratchFolderInUseIsLeftAlone) {
  scene_.makeAnimation(animation("render OUT!EXT.TXT"), kTemplate);
  const fs::path scratch = scene_.folder().parent_path() / "tmp";
  const fs::path left = scratch / "kvx-run-AbCdEf";
  fs::create_directories(left);
  const std::string here = linesOf(scene_.shell("hostname").out).at(0);
  std::ofstream(left / "owner") << "host " << here << "\nprocess 2147483646\nstarted 5\n";
  const Ran holder = scene_.shell("sh -c 'exec 9<\"" + (left / "owner").string() +
                                  "\" && flock 9 && exec sleep 60' >/dev/null 2>&1 & echo $!");
  const pid_t holding = static_cast<pid_t>(std::stol(holder.out));
  const std::string owner = (left / "owner").string();
  ASSERT_TRUE(waitUntil(
      [&] { return scene_.shell("flock -n '" + owner + "' true").status != 0; }, 10));
  const std::vector<std::string> arguments = {"--scratch-dir", scratch.string(), "--frame", "1",
                                              "ANIM.BAT"};
  EXPECT_EQ(scene_.kvxRun(arguments).status, 0);
  EXPECT_TRUE(fs::exists(left)) << "removed while in use";
  ::kill(holding, SIGKILL);
  ASSERT_TRUE(waitUntil([&] { return !alive(holding); }, 10));
  EXPECT_EQ(scene_.kvxRun(arguments).status, 0);
  EXPECT_FALSE(fs::exists(left));
}

// Two processes (one per frame, as under GNU parallel or Slurm) writing one
// name: the second is the same clash error as within one run.
TEST_F(Farm, OutputClashAcrossProcesses) {
  // A new file each time (a renderer that replaces its output).
  scene_.program("render", "rm -f SAME.TXT; cat ANIM.VAR > SAME.TXT");
  scene_.makeAnimation(animation("render"), kTemplate);
  ASSERT_EQ(scene_.kvxRun({"--frame", "1", "ANIM.BAT"}).status, 0);
  const Ran ran = scene_.kvxRun({"--frame", "2", "ANIM.BAT"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_TRUE(contains(ran.err, "kvx-run: frame 2: frames 1 and 2 both wrote SAME.TXT; frame 2's "
                                "file is kept in "))
      << ran.err;
  EXPECT_EQ(scene_.read("SAME.TXT"), frameFile(1));
}

// --timeout: the command's process group gets SIGTERM (then SIGKILL), the
// frame fails, and --retries runs it again.
TEST_F(Farm, TimeoutStopsTheCommand) {
  scene_.program("render", "echo \"$1\" >> " + log_ + "; trap '' TERM; sleep 30");
  scene_.makeAnimation(animation("render OUT!EXT.TXT"), kTemplate);
  const auto started = std::chrono::steady_clock::now();
  const Ran ran = scene_.kvxRun({"--timeout", "0.3", "--retries", "1", "--frame", "1", "ANIM.BAT"});
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err.rfind("kvx-run: frame 1: timed out after 0.3 s; trying again (1 of 1)\n"
                          "kvx-run: frame 1: timed out after 0.3 s\n"
                          "kvx-run: frame 1 failed (1/1)\n",
                          0),
            0u)
      << ran.err;
  EXPECT_EQ(renders(), "OUT001.TXT\nOUT001.TXT\n");
  EXPECT_LT(seconds, 20) << "SIGKILL followed the ignored SIGTERM";
}

// --timeout 300%: frame 1 renders with no limit, and its time sets frame
// 2's limit, which the real runner applies to the running command.
TEST_F(Farm, TimeoutShareStopsASlowFrame) {
  scene_.program("render", "echo \"$1\" >> " + log_ +
                               "; if [ \"$1\" = OUT002.TXT ]; then trap '' TERM; sleep 30; fi; "
                               "cat ANIM.VAR > \"$1\"");
  scene_.makeAnimation(animation("render OUT!EXT.TXT"), kTemplate);
  const auto started = std::chrono::steady_clock::now();
  const Ran ran = scene_.kvxRun({"--timeout", "300%", "--frames", "1-2", "ANIM.BAT"});
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(ran.status, 1);
  EXPECT_TRUE(contains(ran.err, "kvx-run: frame 2: timed out after ")) << ran.err;
  EXPECT_TRUE(contains(ran.err, " s, 300% of the median frame time\n")) << ran.err;
  EXPECT_EQ(scene_.read("OUT001.TXT"), frameFile(1));
  EXPECT_FALSE(fs::exists(scene_.folder() / "OUT002.TXT"));
  EXPECT_EQ(renders(), "OUT001.TXT\nOUT002.TXT\n");
  EXPECT_LT(seconds, 20) << "the limit reached the running frame";
}

// The frame's names in the command's environment, and a job log with GNU
// parallel's columns.
TEST_F(Farm, EnvironmentAndJobLog) {
  scene_.makeAnimation(animation("show OUT!EXT.TXT"), kTemplate);
  scene_.program("show", "env | grep '^KVX_' | sort > \"$1\"; [ \"$KVX_FRAME\" != 4 ]");
  const Ran ran = scene_.kvxRun({"-j", "2", "-k", "--joblog", "../jobs.txt", "ANIM.BAT"});
  EXPECT_EQ(ran.status, 1) << ran.err;
  EXPECT_EQ(scene_.read("OUT002.TXT"),
            "KVX_EXT=002\nKVX_FILE=ANIM.002\nKVX_FRAME=2\nKVX_VAR=ANIM.VAR\n");
  const std::vector<std::string> lines = linesOf(scene_.read("../jobs.txt"));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "Seq\tHost\tStarttime\tJobRuntime\tSend\tReceive\tExitval\tSignal\tCommand");
  int failed = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> columns;
    size_t at = 0;
    for (size_t tab; (tab = lines[i].find('\t', at)) != std::string::npos; at = tab + 1) {
      columns.push_back(lines[i].substr(at, tab - at));
    }
    columns.push_back(lines[i].substr(at));
    ASSERT_EQ(columns.size(), 9u) << lines[i];
    EXPECT_EQ(columns[6], columns[0] == "4" ? "1" : "0") << lines[i];
    failed += columns[6] == "1";
    EXPECT_TRUE(contains(columns[8], "/show OUT00" + columns[0] + ".TXT")) << lines[i];
  }
  EXPECT_EQ(failed, 1);
}

// A disk that fills while an output moves back: the frame fails naming the
// output, the file stays whole in the scratch folder, nothing half-written
// is left in the animation folder, and the frame is not recorded. The
// animation folder is a small tmpfs of its own (root only).
TEST_F(Farm, DiskFullWhileMovingOutputsBack) {
  struct Mount {
    std::string at;
    ~Mount() {
      if (!at.empty()) ::umount2(at.c_str(), MNT_DETACH);
    }
  } mount;
  if (::mount("tmpfs", scene_.folder().c_str(), "tmpfs", 0, "size=96k") != 0) {
    GTEST_SKIP() << "mounting a small tmpfs needs root";
  }
  mount.at = scene_.folder().string();
  scene_.program("render", "head -c 200000 /dev/zero > \"$1\"");
  scene_.makeAnimation(animation("render BIG!EXT.DAT"), kTemplate);
  const Ran ran = scene_.kvxRun({"--scratch-dir", (scene_.bin() / "tmp").string(), "--frame", "2",
                                 "ANIM.BAT"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_TRUE(contains(ran.err, "kvx-run: frame 2: cannot move BIG002.DAT back: ")) << ran.err;
  const size_t kept = ran.err.find("; it is kept in ");
  ASSERT_NE(kept, std::string::npos) << ran.err;
  const std::string keptPath = ran.err.substr(kept + 16, ran.err.find('\n', kept) - kept - 16);
  EXPECT_EQ(fs::file_size(keptPath), 200000u) << keptPath;
  EXPECT_FALSE(scene_.has("BIG002.DAT"));
  EXPECT_FALSE(fs::exists(scene_.folder() / ".kvx-run/done/ANIM.BAT/2"));
  for (const auto& e : fs::recursive_directory_iterator(scene_.folder() / ".kvx-run")) {
    EXPECT_FALSE(e.is_regular_file() && fs::file_size(e.path()) > 1000) << e.path();
  }
}

}  // namespace
}  // namespace kvx::run::test
