// The bundled example rendered by povray through kvx-run, with the batch
// file's own upper-case command: four frames at once must give the same
// images as one at a time. Skips without povray unless KVX_REQUIRE_POVRAY
// is set.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/kvx-run/run_helper.h"
#include "tests/render/png.h"

namespace kvx::run::test {
namespace {

constexpr int kFrames = 24;

// Frame n's image: povray names it after +OORBITnnn.PNG, adding its own
// lower-case extension, so the name starts with ORBITnnn.PNG.
fs::path imageOf(const Scene& scene, int frame) {
  char stem[16];
  std::snprintf(stem, sizeof stem, "ORBIT%03d.PNG", frame);
  for (const std::string& name : scene.entries()) {
    if (name.rfind(stem, 0) == 0) return scene.folder() / name;
  }
  return {};
}

// Renders the example in a fresh folder with `jobs` frames at once.
void renderExample(const Scene& scene, const std::string& jobs) {
  fs::copy(KVX_EXAMPLES_DIR, scene.folder(), fs::copy_options::recursive);
  const Ran made = scene.shell(std::string("'") + KVX_BINARY + "' orbit");
  ASSERT_NE(made.out.find("KVX run complete."), std::string::npos) << made.out;
  const Ran ran = scene.kvxRun({"-j", jobs, "--log-dir", "../logs", "ORBIT.BAT"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "Batch job complete.\n");
}

TEST(KvxRunRender, FramesAtOnceGiveTheImagesOfOneAtATime) {
  if (!installed("povray")) {
    if (std::getenv("KVX_REQUIRE_POVRAY") != nullptr) FAIL() << "povray is not installed";
    GTEST_SKIP() << "povray is not installed";
  }
  const Scene one("-j1");
  const Scene four("-j4");
  renderExample(one, "1");
  renderExample(four, "4");
  std::string previous;
  for (int frame = 1; frame <= kFrames; ++frame) {
    const auto a = render::readPng(imageOf(one, frame));
    const auto b = render::readPng(imageOf(four, frame));
    ASSERT_TRUE(a.has_value() && b.has_value()) << "frame " << frame << " gave no image";
    EXPECT_EQ(a->width, 160u);
    EXPECT_EQ(a->pixelData, b->pixelData) << "frame " << frame;
    EXPECT_NE(a->pixelData, previous) << "frame " << frame << " repeats the frame before";
    previous = a->pixelData;
  }
}

}  // namespace
}  // namespace kvx::run::test
