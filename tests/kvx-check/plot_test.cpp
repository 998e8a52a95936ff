// kvx-check's plot rendered by a real SVG renderer (rsvg-convert) and read
// back pixel by pixel: every curve must stand where its values say, every
// key reached must be marked, and exactly the frames that the run leaves
// out must be shaded. Skips when rsvg-convert is missing, unless
// KVX_REQUIRE_RSVG is set (the CI stage that installs it).
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "kvx-check/check.h"
#include "kvx-check/plot.h"
#include "tests/text/scratch_folder.h"

namespace kvx::check {
namespace {

namespace fs = std::filesystem;

bool haveRenderer() { return std::system("command -v rsvg-convert >/dev/null 2>&1") == 0; }

struct Picture {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<unsigned char> rgb;

  // The pixel that holds the point (x, y).
  unsigned at(double x, double y) const {
    const unsigned px = static_cast<unsigned>(std::floor(x));
    const unsigned py = static_cast<unsigned>(std::floor(y));
    if (px >= width || py >= height) return 0xFFFFFFFFu;
    const size_t i = (static_cast<size_t>(py) * width + px) * 3;
    return (unsigned{rgb[i]} << 16) | (unsigned{rgb[i + 1]} << 8) | rgb[i + 2];
  }
};

Picture readPng(const std::string& path) {
  Picture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  image.format = PNG_FORMAT_RGB;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  // Transparent pixels come out as white.
  png_color white{255, 255, 255};
  if (!png_image_finish_read(&image, &white, picture.rgb.data(), 0, nullptr)) return {};
  picture.width = image.width;
  picture.height = image.height;
  return picture;
}

// Whether two colours differ by at most `tolerance` in every channel.
bool near(unsigned a, unsigned b, int tolerance = 40) {
  for (int shift : {16, 8, 0}) {
    const int ca = static_cast<int>((a >> shift) & 0xFF);
    const int cb = static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(ca - cb) > tolerance) return false;
  }
  return true;
}

std::string hex(unsigned rgb) {
  std::ostringstream out;
  out << std::hex << rgb;
  return out.str();
}

class PlotTest : public ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    if (!haveRenderer()) {
      if (std::getenv("KVX_REQUIRE_RSVG") != nullptr) {
        FAIL() << "rsvg-convert is required (KVX_REQUIRE_RSVG) but not installed";
      }
      GTEST_SKIP() << "rsvg-convert is not installed";
    }
  }

  // Checks the control file `control` with template `source` and renders
  // its plot; checks every frame of every chart.
  void renderAndCheck(const std::string& control, const std::string& source) {
    std::ofstream("A.KVX", std::ios::binary) << control;
    std::ofstream("A.000", std::ios::binary) << source;
    const Check c = checkControlFile("A");
    const PlotLayout layout = plotLayout(c);
    std::ofstream("a.svg", std::ios::binary) << plotSvg(c, layout);
    ASSERT_EQ(std::system("rsvg-convert a.svg -o a.png"), 0);
    const Picture picture = readPng("a.png");
    ASSERT_EQ(picture.width, static_cast<unsigned>(PlotLayout::kWidth));
    ASSERT_EQ(picture.height, static_cast<unsigned>(std::lround(layout.height())));

    for (int chart = 0; chart < layout.charts; ++chart) {
      const Variable& v = c.table[chart + 1];
      std::vector<bool> isKey(static_cast<size_t>(layout.frames) + 1, false);
      if (v.kind == VariableKind::keyframed) {
        for (int k = 0; k < v.keyCount; ++k) {
          const int frame = v.keys[static_cast<size_t>(k)].frame;
          if (frame >= 1 && frame <= layout.frames) isKey[static_cast<size_t>(frame)] = true;
        }
      }
      for (int f = 1; f <= layout.frames; ++f) {
        const float value = c.frames.values[static_cast<size_t>(f) - 1][static_cast<size_t>(chart)];
        const double x = layout.x(f);
        const double y = layout.y(chart, value);
        const unsigned want = isKey[static_cast<size_t>(f)] ? 0x000000 : curveColour(chart);
        EXPECT_TRUE(near(picture.at(x, y), want))
            << v.name << " at frame " << f << " (" << x << ", " << y << "): " << hex(picture.at(x, y))
            << " instead of " << hex(want);
        // Just inside the chart's top edge no curve passes: the shade of a
        // frame left out, white for a frame rendered.
        // The first and last frames stand on the chart's frame line.
        const bool rendered = c.frames.rendered[static_cast<size_t>(f) - 1];
        const double inside = std::clamp(x, PlotLayout::kLeft + 3,
                                         PlotLayout::kWidth - PlotLayout::kRight - 3);
        const unsigned band = picture.at(inside, layout.chartTop(chart) + 2);
        EXPECT_TRUE(near(band, rendered ? 0xFFFFFF : kShadeColour, 8))
            << v.name << " at frame " << f << ": " << hex(band);
      }
    }
  }
};

TEST_F(PlotTest, BundledExample) {
  auto read = [](const char* name) {
    std::ifstream in(fs::path(KVX_EXAMPLES_DIR) / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  };
  renderAndCheck(read("orbit.kvx"), read("orbit.000"));
}

TEST_F(PlotTest, CyclesKeysAndLeftOutFrames) {
  // Frames 1 to 4 lie before START, 26 to 30 after STOP, and SKIP leaves
  // out every other frame; !R runs through three and a half cycles; !K
  // falls, holds, and has a key beyond the stop frame.
  renderAndCheck(
      "FRAMES=30\r\nSTART=5\r\nSTOP=25\r\nSKIP=2\r\n"
      "!R REP 0 90 10 1 0\r\n"
      "!K 1 10\r\n!K 8 -4\r\n!K 15 -4\r\n!K 28 6\r\n"
      "!C 1 2\r\n",
      "!R !K !C\r\n");
}

TEST_F(PlotTest, OneFrameAndConstantValues) {
  renderAndCheck("FRAMES=1\r\n!X 1 5\r\n!R REP 2 2 1 1 0\r\n", "!X !R\r\n");
}

TEST_F(PlotTest, NothingToDrawStillRenders) {
  // No frames and no variables: the title alone.
  renderAndCheck("", "");
}

}  // namespace
}  // namespace kvx::check
