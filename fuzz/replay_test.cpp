// Replays every stored input through its target's checks: the regressions
// (inputs that once crashed, hung or broke a check) and the seeds, of the
// whole-run target, of kvx-check (on the same inputs as whole runs) and of
// kvx-run's batch-file reader and plan.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/one_batch.h"
#include "fuzz/one_check.h"
#include "fuzz/one_run.h"

namespace kvx::fuzz {
namespace {

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name[0] == '.' || name == "README.md" || entry->d_type == DT_DIR) continue;
      names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string contentOf(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

class Replay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sandbox_ = new Sandbox(prepareProcess({})); }
  static void TearDownTestSuite() {
    tidyUp(*sandbox_);
    delete sandbox_;
  }

  void replayFolder(const std::string& folder, InputCheck check = runAndReadBack) {
    const std::vector<std::string> names = filesIn(folder);
    ASSERT_FALSE(names.empty()) << folder;
    for (const std::string& name : names) {
      const std::string input = contentOf(folder + "/" + name);
      EXPECT_EQ(check(*sandbox_, input), "") << name;
    }
  }

  static Sandbox* sandbox_;
};

Sandbox* Replay::sandbox_ = nullptr;

TEST_F(Replay, EveryRegressionInputRunsCleanly) { replayFolder(KVX_FUZZ_DIR "/regressions"); }

TEST_F(Replay, EverySeedInputRunsCleanly) { replayFolder(KVX_FUZZ_DIR "/seeds"); }

TEST_F(Replay, KvxCheckAgreesWithTheRunOnEveryStoredInput) {
  replayFolder(KVX_FUZZ_DIR "/regressions", checkOne);
  replayFolder(KVX_FUZZ_DIR "/seeds", checkOne);
}

TEST_F(Replay, EveryStoredBatchFileReadsAsKvxWritesThem) {
  replayFolder(KVX_FUZZ_DIR "/batch-regressions", batchOne);
  replayFolder(KVX_FUZZ_DIR "/batch-seeds", batchOne);
}

// A process that runs inputs writes in its own box only: the scratch root,
// which holds the boxes of the session's other processes, is sealed.
TEST_F(Replay, RunsWriteOnlyTheirOwnBox) {
  if (!sandbox_->confined) GTEST_SKIP() << "writes are not confined here (needs root)";
  const std::string own = sandbox_->box + "/written";
  std::ofstream(own) << "x";
  EXPECT_EQ(contentOf(own), "x");
  std::remove(own.c_str());
  const std::string beside = sandbox_->root + "/written";
  EXPECT_FALSE(std::ofstream(beside).is_open()) << beside;
}

// The fuzzing engine's folders are writable to it, and the stage keeps the
// scratch root in one of them (its work folder): a run that names a path
// out of its box ("..\..\..\") reaches them, and must not write there.
// A process of its own stands for a worker of the stage, confined to its
// work folder.
TEST_F(Replay, RunsCannotWriteTheEnginesFolders) {
  if (!sandbox_->confined) GTEST_SKIP() << "writes are not confined here (needs root)";
  const std::string work = sandbox_->box + "/work";
  ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((work + "/scratch").c_str(), 0755), 0);
  const pid_t worker = fork();
  if (worker == 0) {
    setenv("KVX_FUZZ_SCRATCH", (work + "/scratch").c_str(), 1);
    if (chdir(work.c_str()) != 0) _exit(2);
    const Sandbox inner = prepareProcess({work});
    if (!inner.confined) _exit(3);
    // Frame files, and a batch file, in the work folder.
    const std::string problem =
        runOne(inner, ".NNN=..\\..\\..\\LEAK\r\n.BAT=..\\..\\..\\LEAK\r\nFRAMES=2\r\n\xFFX\r\n");
    const bool engineWrites = std::ofstream(work + "/ENGINE").is_open();
    tidyUp(inner);
    _exit(!problem.empty() ? 4 : !engineWrites ? 5 : 0);
  }
  ASSERT_GT(worker, 0);
  int status = 0;
  ASSERT_EQ(waitpid(worker, &status, 0), worker);
  // 3: not confined, 4: the run broke a check, 5: the engine cannot write.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  std::vector<std::string> left = filesIn(work);
  EXPECT_EQ(left, std::vector<std::string>{"ENGINE"});
}

void ignoreTick(int) {}

// The fuzzing engine's timer interrupts the runs and their checks with
// SIGALRM, installed without SA_RESTART: every call either makes that a
// signal can interrupt must be retried, or a sound run reads as broken.
// Here a timer ticks every millisecond over every stored input.
TEST_F(Replay, EveryStoredInputRunsCleanlyUnderATimerSignal) {
  struct sigaction tick = {};
  tick.sa_handler = ignoreTick;
  struct sigaction before = {};
  ASSERT_EQ(sigaction(SIGALRM, &tick, &before), 0);
  const itimerval every = {{0, 1000}, {0, 1000}};
  const itimerval off = {};
  ASSERT_EQ(setitimer(ITIMER_REAL, &every, nullptr), 0);
  std::vector<std::string> failed;
  for (const char* folder : {KVX_FUZZ_DIR "/regressions", KVX_FUZZ_DIR "/seeds"}) {
    for (const std::string& name : filesIn(folder)) {
      const std::string problem = runOne(*sandbox_, contentOf(std::string(folder) + "/" + name));
      if (!problem.empty()) failed.push_back(name + ": " + problem);
    }
  }
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &before, nullptr);
  for (const std::string& failure : failed) ADD_FAILURE() << failure;
}

TEST(SplitInput, CutsAtTheFirstFFByte) {
  const Split both = splitInput(std::string_view("FRAMES=1\r\n\xFF!X\xFFY", 15));
  EXPECT_EQ(both.control, "FRAMES=1\r\n");
  EXPECT_EQ(both.source, "!X\xFFY");
  const Split none = splitInput("FRAMES=1");
  EXPECT_EQ(none.control, "FRAMES=1");
  EXPECT_EQ(none.source, "");
}

}  // namespace
}  // namespace kvx::fuzz
