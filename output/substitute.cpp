// Marker substitution.
//
// replaceAll works in place: the text is kept as the part already done, a
// gap, and the part still to search, and after each replacement the search
// backs up just far enough to see an occurrence that the replacement forms
// with the bytes before it.
//
// MarkerSet::apply gives the result of one replaceAll per marker in order,
// but usually in one scan. Call the bytes that can start an occurrence of
// some marker (its first byte, in either case for a letter) the leading
// bytes, and a stretch of the text a leading byte with the bytes up to the
// next leading byte. When no find text holds a leading byte after its first
// and no replacement holds one at all, every occurrence lies inside one
// stretch and starts at its first byte, and replacements never bring in a
// new leading byte. A stretch is then replaced by the first marker, in order,
// whose find text begins it, and is otherwise left alone, unless a
// replacement joins the stretch before it with bytes that could complete a
// longer find text. That can only happen when the stretch before is itself
// the beginning of a longer find text ("open"); the scan then gives up and
// the markers are applied one after another. Building the result aside
// means giving up costs nothing but the work done.
#include "output/substitute.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "output/find_upper.h"
#include "output/marker_tree.h"
#include "text/ascii.h"
#include "text/numbers.h"
#include "text/strings.h"

namespace kvx {

size_t findUpper(const char* data, size_t from, size_t end, std::string_view find) {
  const size_t length = find.size();
  if (end < from + length) return kNoPlace;
  const size_t last = end - length;  // the last place an occurrence can start
  const char first = find[0];
  const bool letter = isAsciiUpper(first);
  const char lower = lowerByte(first);
  size_t i = from;
  while (i <= last) {
    if (letter) {
      while (i <= last && data[i] != first && data[i] != lower) ++i;
      if (i > last) return kNoPlace;
    } else {
      const void* hit = std::memchr(data + i, first, last - i + 1);
      if (hit == nullptr) return kNoPlace;
      i = static_cast<size_t>(static_cast<const char*>(hit) - data);
    }
    size_t k = 1;
    while (k < length && upperByte(data[i + k]) == find[k]) ++k;
    if (k == length) return i;
    ++i;
  }
  return kNoPlace;
}

size_t substitutionLimit(size_t length) {
  constexpr size_t kLongestText = 32767;
  return std::max(kLongestText, length > SIZE_MAX / 16 ? SIZE_MAX : length * 16);
}

bool replaceAll(std::string& text, std::string_view find, std::string_view replacement,
                size_t limit) {
  if (find.empty()) return true;
  size_t hit = findUpper(text.data(), 0, text.size(), find);
  if (hit == kNoPlace) return true;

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
  bool complete = true;
  while (hit != kNoPlace) {
    const size_t keep = hit - r;
    if (w != r && keep > 0) std::memmove(&text[w], &text[r], keep);
    w += keep;
    r = hit;
    // The text would be [0, w), the replacement, then [hit + find, n).
    if (w + length + (n - hit - findLength) > limit) {
      complete = false;
      break;
    }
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
  return complete;
}

// The bytes a value text can hold: digits, point, signs and the exponent
// letter. A leading byte among them keeps a frame from one scan, without
// making every value's text first to find out.
constexpr std::string_view kValueTextBytes = "0123456789.+-E";

Marker& MarkerSet::next() {
  if (used_ == slots_.size()) slots_.emplace_back();
  Slot& slot = slots_[used_++];
  slot.pending = false;
  slot.holdsValueText = false;
  return slot.marker;
}

const std::string& MarkerSet::replacement(size_t i) {
  Slot& slot = slots_[i];
  if (slot.pending) {
    slot.marker.replacement.clear();
    appendSingle(slot.marker.replacement, slot.value);
    slot.pending = false;
    slot.holdsValueText = true;
    slot.valueBits = std::bit_cast<uint32_t>(slot.value);
  }
  return slot.marker.replacement;
}

const Marker& MarkerSet::operator[](size_t i) {
  replacement(i);
  return slots_[i].marker;
}

void MarkerSet::prepare(const FrameContext& frame, BuiltInMarkers builtIns,
                        const std::string& indicator, const VariableTable& table) {
  used_ = 0;
  if (builtIns == BuiltInMarkers::replaced) {
    Marker& f = next();
    f.find.assign(indicator).append(kFrameMarker);
    f.replacement.assign(frame.numberText);
    Marker& e = next();
    e.find.assign(indicator).append(kExtensionMarker);
    e.replacement.assign(frame.extension);
    if (replacesAsciiMarker(frame.frameNumber)) {
      Marker& a = next();
      a.find.assign(indicator).append(kAsciiMarker);
      a.replacement.assign(1, static_cast<char>(frame.frameNumber));
    }
  }
  for (int v = 1; v <= table.count; ++v) {
    if (used_ == slots_.size()) slots_.emplace_back();
    Slot& slot = slots_[used_++];
    slot.marker.find.assign(table[v].name);
    slot.value = table[v].currentValue;
    slot.pending = !slot.holdsValueText || slot.valueBits != std::bit_cast<uint32_t>(slot.value);
  }

  // The leading bytes, as find texts hold them (upper case) and as a text
  // may hold them (either case).
  std::array<bool, 256> leading{};
  firstByte_.fill(false);
  oneScan_ = true;
  for (size_t i = 0; i < used_; ++i) {
    const std::string& find = slots_[i].marker.find;
    if (find.empty()) continue;  // replaceAll does nothing with it
    const auto c = static_cast<unsigned char>(find[0]);
    leading[c] = true;
    firstByte_[c] = true;
    firstByte_[static_cast<unsigned char>(lowerByte(find[0]))] = true;
    // A find text that is not upper case matches differently at its first
    // byte; such texts never arise, and are left to replaceAll.
    for (char b : find) oneScan_ = oneScan_ && !(b >= 'a' && b <= 'z');
  }
  for (char b : kValueTextBytes) oneScan_ = oneScan_ && !leading[static_cast<unsigned char>(b)];
  for (size_t i = 0; i < used_ && oneScan_; ++i) {
    const Slot& slot = slots_[i];
    const std::string& find = slot.marker.find;
    for (size_t k = 1; k < find.size(); ++k) {
      oneScan_ = oneScan_ && !leading[static_cast<unsigned char>(find[k])];
    }
    if (slot.pending) continue;  // a value text, whose bytes were checked above
    for (char b : slot.marker.replacement) {
      oneScan_ = oneScan_ && !leading[static_cast<unsigned char>(upperByte(b))];
    }
  }
  onlyFirstByte_ = -1;
  int count = 0;
  for (int c = 0; c < 256; ++c) {
    if (!firstByte_[c]) continue;
    ++count;
    onlyFirstByte_ = c;
  }
  if (count != 1) onlyFirstByte_ = -1;
  if (oneScan_) {
    finds_.resize(used_);
    for (size_t i = 0; i < used_; ++i) finds_[i] = &slots_[i].marker.find;
    oneScan_ = tree_->build(finds_);
  }
}

// A tree larger than this (in child slots) is not built; the markers are
// then applied one after another.
constexpr size_t kMaxTreeSlots = size_t{1} << 18;

bool MarkerTree::build(const std::vector<const std::string*>& finds) {
  bool same = built_ && finds_.size() == finds.size();
  for (size_t i = 0; i < finds.size() && same; ++i) same = finds_[i] == *finds[i];
  if (same) return fits_;

  built_ = true;
  fits_ = false;
  finds_.resize(finds.size());
  classOf_.fill(0);
  size_t classes = 0;
  size_t nodes = 1;
  for (size_t i = 0; i < finds.size(); ++i) {
    const std::string& find = *finds[i];
    finds_[i] = find;
    nodes += find.size();
    for (char b : find) {
      const auto c = static_cast<unsigned char>(b);
      if (classOf_[c] != 0) continue;
      classOf_[c] = static_cast<uint8_t>(++classes);  // at most 230: no lower-case letter
      classOf_[static_cast<unsigned char>(lowerByte(b))] = classOf_[c];
    }
  }
  stride_ = classes + 1;
  if (nodes * stride_ > kMaxTreeSlots) return false;

  children_.assign(stride_, -1);
  markerAt_.assign(1, -1);
  hasChild_.assign(1, 0);
  for (size_t i = 0; i < finds.size(); ++i) {
    const std::string& find = *finds[i];
    if (find.empty()) continue;
    size_t node = 0;
    for (char b : find) {
      const size_t slot = node * stride_ + classOf_[static_cast<unsigned char>(b)];
      if (children_[slot] < 0) {
        children_[slot] = static_cast<int32_t>(markerAt_.size());
        hasChild_[node] = 1;
        children_.resize(children_.size() + stride_, -1);
        markerAt_.push_back(-1);
        hasChild_.push_back(0);
      }
      node = static_cast<size_t>(children_[slot]);
    }
    if (markerAt_[node] < 0) markerAt_[node] = static_cast<int32_t>(i);
  }
  fits_ = true;
  return true;
}

MarkerSet::MarkerSet() : tree_(std::make_unique<MarkerTree>()) {}
MarkerSet::~MarkerSet() = default;
MarkerSet::MarkerSet(MarkerSet&&) noexcept = default;
MarkerSet& MarkerSet::operator=(MarkerSet&&) noexcept = default;

bool MarkerSet::cuts(std::string_view text, const std::function<void(const Cut&)>& onCut) const {
  if (!oneScan_) return false;
  const size_t first = nextFirst(text.data(), 0, text.size());
  return first == text.size() ||
         tree_->findCuts(text.data(), text.size(), first, stretches(), onCut);
}

// The position of the first leading byte at or after `from`, or `end`.
size_t MarkerSet::nextFirst(const char* data, size_t from, size_t end) const {
  if (from >= end) return end;
  if (onlyFirstByte_ >= 0) {
    const void* hit = std::memchr(data + from, onlyFirstByte_, end - from);
    return hit == nullptr ? end : static_cast<size_t>(static_cast<const char*>(hit) - data);
  }
  while (from < end && !firstByte_[static_cast<unsigned char>(data[from])]) ++from;
  return from;
}

// The same, for the next stretch of a line: markers often stand close
// together, so a few bytes are looked at one by one first.
size_t MarkerSet::nextStretch(const char* data, size_t from, size_t end) const {
  for (const size_t near = std::min(end, from + 4); from < near; ++from) {
    if (firstByte_[static_cast<unsigned char>(data[from])]) return from;
  }
  return nextFirst(data, from, end);
}

bool MarkerSet::applyInOneScan(std::string& text, size_t stretch) {
  const char* data = text.data();
  const size_t n = text.size();
  size_t copied = 0;  // text[0, copied) is in result_ already
  bool changed = false;
  auto onCut = [&](const Cut& cut) {
    if (!changed) {
      // Room for some growth; pages not written to cost no memory.
      result_.clear();
      result_.reserve(n + n / 2 + 64);
      changed = true;
    }
    result_.append(data + copied, cut.begin - copied);
    result_.append(replacement(cut.marker));
    copied = cut.end;
  };
  if (!tree_->findCuts(data, n, stretch, stretches(), onCut)) return false;
  if (changed) {
    result_.append(data + copied, n - copied);
    text.swap(result_);
  }
  return true;
}

void MarkerSet::apply(std::string& text) {
  const size_t first = nextFirst(text.data(), 0, text.size());
  if (first == text.size()) return;
  // One scan never makes a text longer than the limit: without new
  // occurrences formed, a line grows at most thirteen times.
  if (oneScan_ && applyInOneScan(text, first)) return;
  const size_t limit = substitutionLimit(text.size());
  for (size_t i = 0; i < used_; ++i) {
    (void)replaceAll(text, slots_[i].marker.find, replacement(i), limit);
  }
}

void substituteMarkers(std::string& text, const FrameContext& frame, BuiltInMarkers builtIns,
                       const std::string& indicator, const VariableTable& table) {
  // Most command texts hold no byte that could begin a marker: then no
  // marker set is needed.
  std::array<bool, 256> first{};
  auto mark = [&first](char c) {
    first[static_cast<unsigned char>(c)] = true;
    first[static_cast<unsigned char>(lowerByte(c))] = true;
  };
  if (builtIns == BuiltInMarkers::replaced) {
    // The built-in markers begin with the indicator, or with their words
    // without one.
    if (indicator.empty()) {
      for (std::string_view word : kBuiltInMarkers) mark(word[0]);
    } else {
      mark(indicator[0]);
    }
  }
  for (int v = 1; v <= table.count; ++v) {
    if (!table[v].name.empty()) mark(table[v].name[0]);
  }
  bool any = false;
  for (char c : text) any = any || first[static_cast<unsigned char>(c)];
  if (!any) return;

  MarkerSet markers;
  markers.prepare(frame, builtIns, indicator, table);
  markers.apply(text);
}

}  // namespace kvx
