// The bundled example rendered as a Slurm array job with kvx-run(1)'s
// recipe: every frame's image equals the one of a run of one frame at a
// time, and the tasks' logs stay under .kvx-run/slurm/. Needs a cluster
// that takes jobs (the stage .ci/stages/28-slurm.sh starts a one-node one)
// and povray; skips without them unless KVX_REQUIRE_SLURM is set.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/kvx-run/example.h"

namespace kvx::run::test {
namespace {

bool clusterAnswers() {
  return installed("sbatch") && std::system("sinfo -h >/dev/null 2>&1") == 0;
}

TEST(KvxRunSlurm, ArrayJobGivesTheImagesOfOneAtATime) {
  if (!clusterAnswers()) {
    if (std::getenv("KVX_REQUIRE_SLURM") != nullptr) FAIL() << "no Slurm cluster answers";
    GTEST_SKIP() << "no Slurm cluster answers";
  }
  if (povrayMissing()) GTEST_SKIP();
  const Scene one("-j1");
  const Scene array("-array");
  makeExample(one);
  ASSERT_EQ(one.kvxRun({"ORBIT.BAT"}).status, 0);
  makeExample(array);
  fs::create_symlink(KVX_RUN_BINARY, array.bin() / "kvx-run");
  // The recipe as kvx-run(1) gives it, with --wait so that the test sees
  // the job end.
  const Ran ran = array.shell(
      "mkdir -p .kvx-run/slurm &&\n"
      "sbatch --wait --array=$(kvx-run ORBIT.BAT --list | paste -sd,) --chdir=\"$PWD\" \\\n"
      "  --cpus-per-task=1 --requeue --output=.kvx-run/slurm/%A_%a.out \\\n"
      "  --wrap 'exec kvx-run --retries 2 --resume ORBIT.BAT --frame \"$SLURM_ARRAY_TASK_ID\"'");
  ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
  expectSameImages(one, array);
  int logs = 0;
  for (const auto& entry : fs::directory_iterator(array.folder() / ".kvx-run/slurm")) {
    (void)entry;
    ++logs;
  }
  EXPECT_EQ(logs, kExampleFrames);
  for (const std::string& name : array.entries()) {
    EXPECT_EQ(name.rfind("slurm-", 0), std::string::npos) << name << " clutters the folder";
  }
  EXPECT_EQ(array.kvxRun({"--resume", "--list", "ORBIT.BAT"}).out, "")
      << "every frame is recorded as rendered";
}

}  // namespace
}  // namespace kvx::run::test
