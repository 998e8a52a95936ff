// libFuzzer target: a frame's MarkerSet against one replaceAll per marker.
//
// MarkerSet::apply promises the result of replacing its markers one after
// the other, each by the restart-from-the-beginning definition, while it
// scans the text once where it can. The input picks the indicator, the
// frame, whether the built-in markers take part, up to eight variables
// (names from a small alphabet, values whose texts hold digits, ".", "-",
// "E" and "+") and a text made of the same bytes and the built-in words.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/variables.h"
#include "fuzz/input_bytes.h"
#include "output/frame_context.h"
#include "output/substitute.h"
#include "text/strings.h"

namespace {

constexpr char kIndicators[] = "!5.-E1#";
constexpr char kNameBytes[] = "5-.1EXAF!";
constexpr char kTextBytes[] = "!5-.1EeXxAF+RMTSCI";
constexpr float kValues[] = {0, 1, -55, 0.11f, 1e10f, -1.5e-7f, 12, 5, 123456789.0f, 0.5f, -1, 15};

using Reader = kvx::fuzz::InputBytes;

// One marker by the definition; false past the bounds (growth can be
// exponential), where nothing is compared.
bool byDefinition(std::string& text, const std::string& find, const std::string& replacement) {
  if (find.empty()) return true;
  const bool holdsItself = kvx::upperCase(replacement).find(find) != std::string::npos;
  size_t from = 0;
  for (int n = 0; n < 5000; ++n) {
    const size_t at = kvx::upperCase(text).find(find, from);
    if (at == std::string::npos) return true;
    text.replace(at, find.size(), replacement);
    if (text.size() > 4096) return false;
    from = holdsItself ? at + replacement.size() : 0;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  const std::string indicator(1, kIndicators[in.next() % (sizeof kIndicators - 1)]);
  const int frameByte = in.next();
  const int16_t frame = static_cast<int16_t>(1 + (frameByte | in.next() << 8) % 999);
  const uint8_t flags = in.next();
  const kvx::BuiltInMarkers builtIns =
      (flags & 1) != 0 ? kvx::BuiltInMarkers::replaced : kvx::BuiltInMarkers::left;

  kvx::VariableTable table;
  table.count = static_cast<int16_t>(1 + (flags >> 1) % 8);
  for (int v = 1; v <= table.count; ++v) {
    std::string name = indicator;
    for (int k = in.next() % 4; k > 0; --k) name += kNameBytes[in.next() % (sizeof kNameBytes - 1)];
    table[v].name = name;
    table[v].currentValue = kValues[in.next() % (sizeof kValues / sizeof kValues[0])];
  }
  std::string text;
  while (in.size > 0) text += kTextBytes[in.next() % (sizeof kTextBytes - 1)];

  kvx::MarkerSet markers;
  markers.prepare(kvx::makeFrameContext(frame), builtIns, indicator, table);
  std::string expected = text;
  for (size_t i = 0; i < markers.size(); ++i) {
    const kvx::Marker& m = markers[i];
    if (!byDefinition(expected, m.find, m.replacement)) return 0;
  }
  std::string got = text;
  markers.apply(got);
  if (got != expected) {
    std::fprintf(stderr, "MarkerSet differs: indicator <%s> frame %d built-ins %d\n", indicator.c_str(),
                 frame, static_cast<int>(builtIns));
    for (size_t i = 0; i < markers.size(); ++i) {
      std::fprintf(stderr, " marker <%s> -> <%s>\n", markers[i].find.c_str(),
                   markers[i].replacement.c_str());
    }
    std::fprintf(stderr, " text <%s>\n got <%s>\n expected <%s>\n", text.c_str(),
                 got.substr(0, 300).c_str(), expected.substr(0, 300).c_str());
    std::abort();
  }
  return 0;
}
