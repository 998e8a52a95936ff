// The bundled orbit example, rendered by povray from the frame files that
// kvx writes. Each case runs kvx on a scratch copy of examples/, puts a
// frame's file in place as the variable file by the batch file's own
// "copy" line, and renders the scene at 160x120. Skips without povray,
// unless KVX_REQUIRE_POVRAY is set.
#include <sys/wait.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/render/png.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using kvx::render::Png;
using kvx::render::readPng;

constexpr int kWidth = 160;
constexpr int kHeight = 120;

std::string quoted(const fs::path& path) {
  std::string text = "'";
  for (char c : path.string()) {
    if (c == '\'') text += "'\\''";
    else text += c;
  }
  return text + "'";
}

using kvx::support::readFile;

// Runs a shell command in `folder`; the command's exit status, or -1.
int runIn(const fs::path& folder, const std::string& command) {
  const int status = std::system(("cd " + quoted(folder) + " && " + command).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool povrayInstalled() { return std::system("command -v povray >/dev/null 2>&1") == 0; }

// A fresh scratch folder for the running test holding examples/ after
// `kvx orbit` has run in it.
fs::path preparedExample() {
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  const fs::path folder =
      fs::path(KVX_SCRATCH_DIR) / (std::string(test->test_suite_name()) + "." + test->name());
  kvx::support::removeTree(folder.string());
  fs::create_directories(folder);
  fs::copy(KVX_EXAMPLES_DIR, folder, fs::copy_options::recursive);
  runIn(folder, quoted(KVX_BINARY) + " orbit > kvx.log 2>&1");
  return folder;
}

// The batch file's block for `frame` copies the frame file to the variable
// file before the render command: the two names of its "copy" line.
std::optional<std::pair<std::string, std::string>> batchCopyLine(const fs::path& folder,
                                                                 int frame) {
  std::istringstream batch(readFile(folder / "ORBIT.BAT"));
  const std::string label = ":Frame" + std::to_string(frame) + "\r";
  std::string line;
  while (std::getline(batch, line) && line != label) {
  }
  while (std::getline(batch, line) && line.rfind(":Frame", 0) != 0) {
    std::istringstream words(line);
    std::string verb, from, to;
    if (words >> verb >> from >> to && verb == "copy") return std::make_pair(from, to);
  }
  return std::nullopt;
}

struct Rendered {
  int status = -1;      // povray's exit status
  fs::path image;       // the file povray was told to write
  std::string log;      // what povray printed
};

// Does what the batch file does for `frame`, then renders the scene.
// `format` is povray's output type: "N" for PNG, "P" for PPM.
Rendered renderFrame(const fs::path& folder, int frame, const std::string& name,
                     const std::string& format) {
  Rendered result;
  const auto copy = batchCopyLine(folder, frame);
  if (!copy) {
    result.log = "ORBIT.BAT has no copy line for frame " + std::to_string(frame);
    return result;
  }
  fs::copy_file(folder / copy->first, folder / copy->second, fs::copy_options::overwrite_existing);
  result.image = folder / name;
  fs::remove(result.image);
  result.status = runIn(folder, "povray +Iorbit.pov +O" + name + " +F" + format + " +W" +
                                    std::to_string(kWidth) + " +H" + std::to_string(kHeight) +
                                    " -D +A0.3 > " + name + ".log 2>&1");
  result.log = readFile(folder / (name + ".log"));
  return result;
}

// A binary PPM (P6, maximum 255) as RGB bytes, row by row.
struct Image {
  int width = 0;
  int height = 0;
  std::string rgb;
};

std::optional<Image> readPpm(const fs::path& path) {
  const std::string bytes = readFile(path);
  std::vector<std::string> fields;
  size_t at = 0;
  while (fields.size() < 4 && at < bytes.size()) {
    if (bytes[at] == '#') {
      while (at < bytes.size() && bytes[at] != '\n') ++at;
    } else if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
      ++at;
    } else {
      std::string field;
      while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at])))
        field += bytes[at++];
      fields.push_back(field);
    }
  }
  if (fields.size() != 4 || fields[0] != "P6" || fields[3] != "255") return std::nullopt;
  Image image;
  image.width = std::stoi(fields[1]);
  image.height = std::stoi(fields[2]);
  image.rgb = bytes.substr(at + 1);  // one blank follows the maximum
  if (image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3) return std::nullopt;
  return image;
}

// Pixels brighter than mid-grey in columns [first, end) of the image.
int brightPixels(const Image& image, int first, int end) {
  int count = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = first; x < end; ++x) {
      const size_t at = (static_cast<size_t>(y) * image.width + x) * 3;
      const int sum = static_cast<unsigned char>(image.rgb[at]) +
                      static_cast<unsigned char>(image.rgb[at + 1]) +
                      static_cast<unsigned char>(image.rgb[at + 2]);
      if (sum > 300) ++count;
    }
  }
  return count;
}

class Render : public testing::Test {
 protected:
  void SetUp() override {
    if (!povrayInstalled()) {
      // The CI stage installs povray first: there a missing one is a failure.
      if (std::getenv("KVX_REQUIRE_POVRAY") != nullptr) FAIL() << "povray is not installed";
      GTEST_SKIP() << "povray is not installed";
    }
    folder_ = preparedExample();
    ASSERT_NE(readFile(folder_ / "kvx.log").find("KVX run complete."), std::string::npos)
        << readFile(folder_ / "kvx.log");
  }
  void TearDown() override {
    if (!folder_.empty()) kvx::support::removeTree(folder_.string());
  }

  // Renders `frame` as a PNG and reads it back; fails the test otherwise.
  Png renderPng(int frame, const std::string& name) {
    const Rendered rendered = renderFrame(folder_, frame, name, "N");
    EXPECT_EQ(rendered.status, 0) << "frame " << frame << ":\n" << rendered.log;
    const auto png = readPng(rendered.image);
    EXPECT_TRUE(png.has_value()) << "frame " << frame << " gave no PNG:\n" << rendered.log;
    return png.value_or(Png{});
  }

  fs::path folder_;
};

TEST_F(Render, EveryFrameFileIsValidSceneInput) {
  for (int frame : {1, 7, 13, 19}) {
    const Png png = renderPng(frame, "frame" + std::to_string(frame) + ".png");
    EXPECT_EQ(png.width, static_cast<std::uint32_t>(kWidth)) << "frame " << frame;
    EXPECT_EQ(png.height, static_cast<std::uint32_t>(kHeight)) << "frame " << frame;
  }
}

TEST_F(Render, FramesWithOtherValuesGiveOtherImages) {
  const std::vector<int> frames = {1, 7, 13, 19};
  std::vector<std::string> pixels;
  for (int frame : frames) pixels.push_back(renderPng(frame, "f" + std::to_string(frame) + ".png").pixelData);
  for (size_t a = 0; a < frames.size(); ++a) {
    for (size_t b = a + 1; b < frames.size(); ++b) {
      EXPECT_NE(pixels[a], pixels[b]) << "frames " << frames[a] << " and " << frames[b];
    }
  }
}

TEST_F(Render, TheSameFrameRendersTheSameImage) {
  const std::string first = renderPng(7, "first.png").pixelData;
  const std::string other = renderPng(13, "other.png").pixelData;
  const std::string again = renderPng(7, "again.png").pixelData;
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
}

// MoonAngle is 0 at frame 1 and 180 at frame 13: the moon stands right of
// the planet, then left of it, outside the planet's ring.
TEST_F(Render, MoonStandsWhereItsAngleSays) {
  const Rendered start = renderFrame(folder_, 1, "start.ppm", "P");
  const Rendered half = renderFrame(folder_, 13, "half.ppm", "P");
  ASSERT_EQ(start.status, 0) << start.log;
  ASSERT_EQ(half.status, 0) << half.log;
  const auto startImage = readPpm(start.image);
  const auto halfImage = readPpm(half.image);
  ASSERT_TRUE(startImage && halfImage);
  ASSERT_EQ(startImage->width, kWidth);

  const int startLeft = brightPixels(*startImage, 10, 40);
  const int startRight = brightPixels(*startImage, 120, 150);
  const int halfLeft = brightPixels(*halfImage, 10, 40);
  const int halfRight = brightPixels(*halfImage, 120, 150);
  EXPECT_GT(startRight, 3 * startLeft + 30) << "left " << startLeft << ", right " << startRight;
  EXPECT_GT(halfLeft, 3 * halfRight + 30) << "left " << halfLeft << ", right " << halfRight;
}

}  // namespace
