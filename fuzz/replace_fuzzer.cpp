// libFuzzer target: replaceAll against the plain definition of its result.
//
// The definition: find the first occurrence of the find text in the
// upper-cased text, put the replacement there, start again from the
// beginning; stop when there is none. When the replacement itself holds the
// find text (in upper case) that never ends, and the search goes on right
// after each inserted replacement instead. The input picks a find text and
// a replacement from a small alphabet (so that occurrences overlap and form
// across replacements) and a text to work on.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "output/substitute.h"
#include "text/strings.h"

namespace {

constexpr char kAlphabet[] = "AaB1.!E";

std::string pick(const uint8_t*& data, size_t& size, size_t length, bool upper) {
  std::string out;
  while (length-- > 0 && size > 0) {
    const char c = kAlphabet[*data++ % (sizeof kAlphabet - 1)];
    --size;
    out += upper ? kvx::upperByte(c) : c;
  }
  return out;
}

// The result by the definition; false when it does not end within `steps`
// replacements (or the text grows past `room`).
bool byDefinition(std::string& text, const std::string& find, const std::string& replacement,
                  bool holdsItself, size_t steps, size_t room) {
  size_t from = 0;
  for (size_t n = 0; n < steps; ++n) {
    const size_t at = kvx::upperCase(text).find(find, from);
    if (at == std::string::npos) return true;
    text.replace(at, find.size(), replacement);
    if (text.size() > room) return false;
    from = holdsItself ? at + replacement.size() : 0;
  }
  return false;
}

// Shows where the two results part, not whole texts that may be huge.
void fail(const char* what, const std::string& find, const std::string& replacement,
          const std::string& text, const std::string& got, const std::string& expected) {
  size_t same = 0;
  while (same < got.size() && same < expected.size() && got[same] == expected[same]) ++same;
  auto around = [same](const std::string& s) {
    const size_t from = same > 20 ? same - 20 : 0;
    return s.substr(from, 60);
  };
  std::fprintf(stderr,
               "replaceAll %s\n find <%s> replacement <%s>\n text <%s>\n"
               " got %zu bytes, expected %zu bytes, equal up to byte %zu\n"
               " got      ...<%s>\n expected ...<%s>\n",
               what, find.c_str(), replacement.c_str(), text.substr(0, 200).c_str(), got.size(),
               expected.size(), same, around(got).c_str(), around(expected).c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t findLength = 1 + data[0] % 6;
  const size_t replacementLength = data[1] % 9;
  data += 2;
  size -= 2;
  const std::string find = pick(data, size, findLength, true);
  const std::string replacement = pick(data, size, replacementLength, false);
  const std::string text = pick(data, size, size, false);
  if (find.size() < findLength) return 0;

  const bool holdsItself = kvx::upperCase(replacement).find(find) != std::string::npos;
  std::string expected = text;
  // Replacements can make a text grow exponentially ("A1" to "1AA" doubles
  // every A that passes a 1, and so would replaceAll); past these bounds the
  // definition is not followed to its end and nothing is compared.
  if (!byDefinition(expected, find, replacement, holdsItself, 5000, 4096)) return 0;
  std::string got = text;
  kvx::replaceAll(got, find, replacement);
  if (got != expected) fail("differs from the definition", find, replacement, text, got, expected);
  return 0;
}
