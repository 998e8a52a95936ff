// The bundled example rendered by povray through kvx-run, with the batch
// file's own upper-case command: four frames at once must give the same
// images as one at a time. Skips without povray unless KVX_REQUIRE_POVRAY
// is set.
#include <gtest/gtest.h>

#include "tests/kvx-run/example.h"

namespace kvx::run::test {
namespace {

// Renders the example in a fresh folder with `jobs` frames at once.
void renderExample(const Scene& scene, const std::string& jobs) {
  makeExample(scene);
  const Ran ran = scene.kvxRun({"-j", jobs, "--log-dir", "../logs", "ORBIT.BAT"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "Batch job complete.\n");
}

TEST(KvxRunRender, FramesAtOnceGiveTheImagesOfOneAtATime) {
  if (povrayMissing()) GTEST_SKIP();
  const Scene one("-j1");
  const Scene four("-j4");
  renderExample(one, "1");
  renderExample(four, "4");
  expectSameImages(one, four);
}

}  // namespace
}  // namespace kvx::run::test
