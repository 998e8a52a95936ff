// A long line substituted through scratch files gives the bytes that
// substituting it in memory gives, however far replacements that form new
// occurrences lead the search back, and however small the window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "output/frame_context.h"
#include "output/long_line.h"
#include "output/substitute.h"
#include "tests/support/scratch_folder.h"

namespace kvx {
namespace {

struct Var {
  std::string name;
  float value;
};

class LongLineTest : public ScratchFolderTest {
 protected:
  std::string streamed(MarkerSet& markers, std::string_view text, size_t window, size_t piece) {
    LongLine line(window);
    EXPECT_TRUE(line.begin(dir_.string()).ok());
    for (size_t at = 0; at < text.size(); at += piece) {
      EXPECT_TRUE(line.append(text.substr(at, piece)).ok());
    }
    std::string out;
    EXPECT_TRUE(line.substitute(markers, [&out](std::string_view b) { out.append(b); }).ok());
    return out;
  }
};

TEST_F(LongLineTest, GivesWhatApplyingTheMarkersInMemoryGives) {
  struct Case {
    const char* what;
    std::string indicator;
    std::vector<Var> vars;
    std::string text;
  };
  const std::string dashes(5000, '-');
  const std::vector<Case> cases = {
      {"plain markers", "!", {{"!X", 3}, {"!XY", 12.5f}}, "a !x b !XY c !x"},
      // "-1" becomes "1": each replacement forms a new occurrence with the
      // dash before it, so the whole run of dashes collapses, far past any
      // window.
      {"a cascade back over the whole line", "-", {{"-1", 1}}, dashes + "1 tail"},
      {"a cascade broken halfway", "-", {{"-1", 1}}, dashes + "x" + dashes + "1"},
      // "1" becomes "-1.5": the replacement holds a find text's start.
      {"replacements forming occurrences forward", "1", {{"1", -1.5f}, {"1.", 7}},
       std::string(3000, '1')},
      // The text would grow past sixteen times its length: replacing stops.
      {"growth up to the limit", "-", {{"-", -1}}, std::string(40, '-')},
      {"no marker byte", "!", {{"!X", 3}}, std::string(3000, 'q')},
      {"built-in markers", "!", {{"!F", 2}}, "!FRAME !EXT !ASCII !F " + dashes},
      {"NUL bytes are dropped", "!", {{"!X", 3}}, std::string("a!\0X b", 6) + dashes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VariableTable table;
    for (const Var& v : c.vars) {
      Variable& entry = table[++table.count];
      entry.name = v.name;
      entry.currentValue = v.value;
    }
    MarkerSet markers;
    markers.prepare(makeFrameContext(70), BuiltInMarkers::replaced, c.indicator, table);
    std::string expected;
    for (char b : c.text) {
      if (b != '\0') expected += b;
    }
    markers.apply(expected);
    for (size_t window : {size_t{16}, size_t{100}, LongLine::kDefaultWindow}) {
      for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
        EXPECT_EQ(streamed(markers, c.text, window, piece), expected)
            << "window " << window << " piece " << piece;
      }
    }
  }
}

}  // namespace
}  // namespace kvx
