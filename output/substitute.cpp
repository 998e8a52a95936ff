#include "output/substitute.h"

#include <algorithm>
#include <cstring>

#include "text/numbers.h"
#include "text/strings.h"

namespace kvx {
namespace {

constexpr size_t kNone = std::string::npos;

// First position at or after `from` (below `end`) where the upper-cased
// bytes of `data` equal the upper-case `find`.
size_t findUpper(const char* data, size_t from, size_t end, std::string_view find) {
  const size_t length = find.size();
  if (end < from + length) return kNone;
  const size_t last = end - length;  // the last place an occurrence can start
  const char first = find[0];
  const bool letter = first >= 'A' && first <= 'Z';
  const char lower = static_cast<char>(first | 0x20);
  size_t i = from;
  while (i <= last) {
    if (letter) {
      while (i <= last && data[i] != first && data[i] != lower) ++i;
      if (i > last) return kNone;
    } else {
      const void* hit = std::memchr(data + i, first, last - i + 1);
      if (hit == nullptr) return kNone;
      i = static_cast<size_t>(static_cast<const char*>(hit) - data);
    }
    size_t k = 1;
    while (k < length && upperByte(data[i + k]) == find[k]) ++k;
    if (k == length) return i;
    ++i;
  }
  return kNone;
}

}  // namespace

void replaceAll(std::string& text, std::string_view find, std::string_view replacement) {
  if (find.empty()) return;
  size_t hit = findUpper(text.data(), 0, text.size(), find);
  if (hit == kNone) return;

  const size_t findLength = find.size();
  const size_t length = replacement.size();
  const std::string upperReplacement = upperCase(replacement);
  const bool holdsItself = upperReplacement.find(find) != std::string::npos;

  // The text is kept as [0, w) done, a gap, and [r, n) still to search.
  // Nothing before w - (findLength - 1) can start an occurrence, so after a
  // replacement the search backs up that far by moving the bytes across
  // the gap; nothing before that is scanned again.
  size_t w = 0;
  size_t r = 0;
  size_t n = text.size();
  while (hit != kNone) {
    const size_t keep = hit - r;
    if (w != r && keep > 0) std::memmove(&text[w], &text[r], keep);
    w += keep;
    r = hit + findLength;
    if (r - w < length) {
      const size_t grow = std::max(length - (r - w), n + 64);
      text.resize(n + grow);
      std::memmove(&text[r + grow], &text[r], n - r);
      r += grow;
      n += grow;
    }
    if (length > 0) std::memcpy(&text[w], replacement.data(), length);
    w += length;
    if (!holdsItself) {
      const size_t back = std::min(w, length + findLength - 1);
      w -= back;
      r -= back;
      if (back > 0 && w != r) std::memmove(&text[r], &text[w], back);
    }
    hit = findUpper(text.data(), r, n, find);
  }
  if (w != r) std::memmove(&text[w], &text[r], n - r);
  text.resize(w + (n - r));
}

Marker& MarkerSet::next() {
  if (used_ == markers_.size()) markers_.emplace_back();
  return markers_[used_++];
}

void MarkerSet::prepare(const FrameContext& frame, bool withBuiltIns,
                        const std::string& indicator, const VariableTable& table) {
  used_ = 0;
  if (withBuiltIns) {
    Marker& f = next();
    f.find.assign(indicator).append("FRAME");
    f.replacement.assign(frame.numberText);
    Marker& e = next();
    e.find.assign(indicator).append("EXT");
    e.replacement.assign(frame.extension);
    if (frame.frameNumber > 63 && frame.frameNumber < 255) {
      Marker& a = next();
      a.find.assign(indicator).append("ASCII");
      a.replacement.assign(1, static_cast<char>(frame.frameNumber));
    }
  }
  for (int v = 1; v <= table.count; ++v) {
    Marker& m = next();
    m.find.assign(table[v].name);
    m.replacement.clear();
    appendSingle(m.replacement, table[v].currentValue);
  }
  firstByte_.fill(false);
  for (size_t i = 0; i < used_; ++i) {
    const Marker& m = markers_[i];
    if (m.find.empty()) continue;
    const auto c = static_cast<unsigned char>(m.find[0]);
    firstByte_[c] = true;
    if (c >= 'A' && c <= 'Z') firstByte_[c | 0x20] = true;
  }
}

void MarkerSet::apply(std::string& text) const {
  bool any = false;
  for (char c : text) {
    if (firstByte_[static_cast<unsigned char>(c)]) {
      any = true;
      break;
    }
  }
  if (!any) return;
  for (size_t i = 0; i < used_; ++i) replaceAll(text, markers_[i].find, markers_[i].replacement);
}

void substituteMarkers(std::string& text, const FrameContext& frame, bool withBuiltIns,
                       const std::string& indicator, const VariableTable& table) {
  MarkerSet markers;
  markers.prepare(frame, withBuiltIns, indicator, table);
  markers.apply(text);
}

}  // namespace kvx
