#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output/frame_context.h"
#include "output/substitute.h"

namespace kvx {
namespace {

struct Var {
  std::string name;
  float value;
};

std::unique_ptr<VariableTable> tableOf(const std::vector<Var>& vars) {
  auto table = std::make_unique<VariableTable>();
  for (const Var& v : vars) {
    // Entries count from 1: count is raised before it serves as the index, so the first variable
    // lands in entry 1. List order becomes table order, which decides the results below.
    Variable& entry = (*table)[++table->count];
    entry.name = v.name;
    entry.currentValue = v.value;
  }
  return table;
}

// What applying the markers must give: one replaceAll per marker, in order.
std::string oneByOne(MarkerSet& markers, std::string text) {
  // Taken once from the length before any replacement, so text grown by an early marker does not
  // raise the limit for later ones.
  const size_t limit = substitutionLimit(text.size());
  for (size_t i = 0; i < markers.size(); ++i) {
    replaceAll(text, markers[i].find, markers[i].replacement, limit);
  }
  return text;
}

std::string applied(MarkerSet& markers, std::string text) {
  markers.apply(text);
  return text;
}

struct MarkerCase {
  const char* what;
  std::string indicator;
  int16_t frame;
  std::vector<Var> vars;
  std::string text, expected;
};
void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.what; }

class MarkerSetCases : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(MarkerSetCases, GiveTheResultOfOneReplaceAllPerMarker) {
  const MarkerCase& c = GetParam();
  auto table = tableOf(c.vars);
  MarkerSet markers;
  markers.prepare(makeFrameContext(c.frame), BuiltInMarkers::replaced, c.indicator, *table);
  EXPECT_EQ(applied(markers, c.text), c.expected) << c.what;
  // The reference loop is held to the same literal, so a mistake shared by both ways still shows.
  EXPECT_EQ(oneByOne(markers, c.text), c.expected) << c.what;
}

// Order decides these results. With !B=5, !A5=9 and !A=7, "!A!B;!A" becomes "!A5;!A", then "9;!A",
// then "9;7". With EX=1e20 and E=2, "EXEEX" becomes "1E+20E1E+20", and the E marker then also hits
// the E inside the values, giving "12+20212+20". In "AASCIIFRAME" the character marker yields
// "AFRAME", which stays because the frame marker has already had its turn.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkerSetCases,
    ::testing::Values(
        MarkerCase{"plain markers in any case", "!", 12, {{"!X", 3}},
                   "x = !x; y = !X1; !frame/!Ext/!ascii", "x = 3; y = 31; 12/012/!ascii"},
        MarkerCase{"the first marker in order wins", "!", 1, {{"!X", 3}, {"!XY", 4}},
                   "!XY !xy", "3Y 3y"},
        MarkerCase{"a longer name first keeps its own value", "!", 1, {{"!XY", 4}, {"!X", 3}},
                   "!XY !X", "4 3"},
        MarkerCase{"a built-in completes a later variable's name", "!", 1, {{"!K01", 3}},
                   "!K0!FRAME", "3"},
        MarkerCase{"a replacement completes a longer name before it", "!", 1,
                   {{"!B", 5}, {"!A5", 9}, {"!A", 7}}, "!A!B;!A", "9;7"},
        MarkerCase{"an earlier variable's value completes a later name", "!", 1,
                   {{"!Y", 5}, {"!X5", 9}}, "!X!Y", "9"},
        MarkerCase{"a later variable's value forms nothing", "!", 1,
                   {{"!X5", 9}, {"!Y", 5}}, "!X!Y", "!X5"},
        MarkerCase{"a value holding the indicator", "E", 1, {{"EX", 1e20f}, {"E", 2}},
                   "EXEEX", "12+20212+20"},
        MarkerCase{"the character marker gives the indicator", "A", 65, {{"AB", 1}},
                   "AASCIIB AASCIIFRAME", "1 AFRAME"},
        MarkerCase{"the character marker gives the indicator and forms a name", "@", 64,
                   {{"@X", 3}}, "@ASCIIX", "3"},
        MarkerCase{"no markers at all", "!", 7, {}, "!FRAMES !", "7S !"},
        MarkerCase{"the marker at the very end", "!", 7, {{"!X", 2}}, "a!x", "a2"}));

TEST(MarkerSet, MatchesOneReplaceAllPerMarkerOnGeneratedTexts) {
  // Few bytes, so that names overlap, values and built-ins form new names
  // and indicators turn up inside names and values.
  const std::string indicators[] = {"!", "E", "1", ".", "A", "-"};
  const std::string nameBytes = "XY15.E!A-";
  const std::string textBytes = "xXy15.eE!aA- ";
  const float values[] = {0, 1, 5, 15, -1, 0.5f, 1e20f, 12.5f, 51};
  uint32_t seed = 2024;
  // The fixed seed repeats the same rounds on every run. Unsigned arithmetic wraps, and the shift
  // drops the low bits, which repeat quickly in such a generator.
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  MarkerSet markers;  // reused, as from frame to frame
  for (int round = 0; round < 20000; ++round) {
    const std::string& indicator = indicators[next() % std::size(indicators)];
    std::vector<Var> vars;
    const size_t count = next() % 6;
    // A name already taken is drawn again, so the table ends with exactly count distinct names. A
    // name may be the bare indicator.
    while (vars.size() < count) {
      std::string name = indicator;
      for (size_t n = next() % 4; n > 0; --n) name += nameBytes[next() % nameBytes.size()];
      bool taken = false;
      for (const Var& v : vars) taken = taken || v.name == name;
      if (!taken) vars.push_back({name, values[next() % std::size(values)]});
    }
    auto table = tableOf(vars);
    // Frames 1 to 300 fall on both sides of the range in which the character marker exists.
    const int16_t frame = static_cast<int16_t>(1 + next() % 300);
    markers.prepare(makeFrameContext(frame), next() % 4 != 0 ? BuiltInMarkers::replaced : BuiltInMarkers::left, indicator, *table);

    std::string text;
    for (size_t n = next() % 12; n > 0; --n) {
      // The size test keeps the modulo below from dividing by zero when the set is empty.
      if (next() % 2 == 0 && markers.size() > 0) {
        std::string find = markers[next() % markers.size()].find;
        if (next() % 2 == 0) {
          // Lower-casing only the text's copy exercises matching in any case; the marker's own
          // find text stays in capitals.
          for (char& c : find) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        }
        text += find.substr(0, find.size() - next() % 2);  // sometimes cut short
      } else {
        text += textBytes[next() % textBytes.size()];
      }
    }
    ASSERT_EQ(applied(markers, text), oneByOne(markers, text))
        << "round " << round << " text " << text << " indicator " << indicator;
  }
}

TEST(MarkerSet, ReusedFromFrameToFrameGivesEachFramesValues) {
  struct Step {
    int16_t frame;
    float value;
    const char* expected;
  };
  // Frame 64 brings in the character marker, which takes the variable's
  // place among the markers, and frame 255 gives it back.
  const Step steps[] = {{62, 1, "1 !ascii"}, {63, 2, "2 !ascii"}, {64, 2, "2 @"},
                        {65, 2, "2 A"},      {66, 0.5f, ".5 B"},    {255, 2, "2 !ascii"}};
  auto table = tableOf({{"!X", 0}});
  MarkerSet markers;
  for (const Step& step : steps) {
    (*table)[1].currentValue = step.value;
    // Prepared again after the table entry changes, so that the set follows both the new value and
    // the new frame number.
    markers.prepare(makeFrameContext(step.frame), BuiltInMarkers::replaced, "!", *table);
    EXPECT_EQ(applied(markers, "!x !ascii"), step.expected) << "frame " << step.frame;
  }
}

TEST(MarkerSet, ReplacesFiftyThousandMarkersOnOneLine) {
  auto table = tableOf({{"!A", 1.5f}, {"!B", -2}});
  MarkerSet markers;
  markers.prepare(makeFrameContext(9), BuiltInMarkers::replaced, "!", *table);
  std::string text, expected;
  for (int i = 0; i < 25000; ++i) {
    text += "<!a,!B>";
    expected += "<1.5,-2>";
  }
  // A last marker, after 50,000 others and at the very end of the text; frame 9 is padded to three
  // digits.
  text += "!ext";
  expected += "009";
  markers.apply(text);
  EXPECT_EQ(text, expected);
}

}  // namespace
}  // namespace kvx
