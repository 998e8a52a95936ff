// The bundled example (povray's orbit scene), made by kvx in a scene's
// folder and rendered there, and the comparison of its images between two
// renders: the render, parallel and Slurm cases share these.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/kvx-run/run_helper.h"
#include "tests/render/png.h"

namespace kvx::run::test {

inline constexpr int kExampleFrames = 24;

// Skips the running test without povray, unless KVX_REQUIRE_POVRAY says the
// stage installed it.
inline bool povrayMissing() {
  if (installed("povray")) return false;
  if (std::getenv("KVX_REQUIRE_POVRAY") != nullptr) {
    ADD_FAILURE() << "povray is not installed";
  } else {
    GTEST_LOG_(INFO) << "povray is not installed";
  }
  return true;
}

// Copies the example into the scene's folder and runs kvx on it.
inline void makeExample(const Scene& scene) {
  fs::copy(KVX_EXAMPLES_DIR, scene.folder(), fs::copy_options::recursive);
  const Ran made = scene.shell(std::string("'") + KVX_BINARY + "' orbit");
  ASSERT_NE(made.out.find("KVX run complete."), std::string::npos) << made.out;
}

// Frame n's image: orbitnnn.png, as the control file types the command
// (+Oorbit!ext.png); ORBITnnn.PNG.png where the command runs as the batch
// file spells it.
inline fs::path imageOf(const Scene& scene, int frame) {
  char stem[16];
  std::snprintf(stem, sizeof stem, "ORBIT%03d.PNG", frame);
  for (const std::string& name : scene.entries()) {
    std::string upper = name.substr(0, 12);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == stem) return scene.folder() / name;
  }
  return {};
}

// Every frame's image of `other` holds the pixels of `one`'s, and no frame
// repeats the one before (the frames did move).
inline void expectSameImages(const Scene& one, const Scene& other) {
  std::string previous;
  for (int frame = 1; frame <= kExampleFrames; ++frame) {
    const auto a = render::readPng(imageOf(one, frame));
    const auto b = render::readPng(imageOf(other, frame));
    ASSERT_TRUE(a.has_value() && b.has_value()) << "frame " << frame << " gave no image";
    EXPECT_EQ(a->width, 160u);
    EXPECT_EQ(a->pixelData, b->pixelData) << "frame " << frame;
    EXPECT_NE(a->pixelData, previous) << "frame " << frame << " repeats the frame before";
    previous = a->pixelData;
  }
}

}  // namespace kvx::run::test
