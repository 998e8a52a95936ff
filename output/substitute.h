// Marker substitution for frame files and command lines.
//
// replaceAll replaces every occurrence of an upper-case find text, matched
// against the upper-cased text, giving the result of restarting the search
// from the beginning after every replacement (so an occurrence that a
// replacement forms with the text around it is replaced too), in linear
// time. When a replacement itself holds its find text the search goes on
// after the inserted text, so it always ends.
//
// A MarkerSet holds one frame's markers in the order they are applied: the
// frame, extension and character markers (when built-ins take part), then
// every variable's name with its value text, in table order. Applying it
// gives exactly the result of one replaceAll per marker, in that order, but
// in one scan of the text whenever the markers allow it (see substitute.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/variables.h"
#include "output/frame_context.h"

namespace kvx {

class MarkerTree;

// Replaces every occurrence of `find` in `text`. A replacement that would
// make the text longer than `limit` is not made and the replacing ends
// there; the result is then false.
bool replaceAll(std::string& text, std::string_view find, std::string_view replacement,
                size_t limit = SIZE_MAX);

// The longest text that substituting a line of `length` bytes may make:
// 32767 bytes, or sixteen times the line's length when that is more (a
// value text is at most 13 times as long as the shortest name). Only
// replacements that keep forming new occurrences, each making the line
// longer, reach it; without it they could grow a line without end.
size_t substitutionLimit(size_t length);

struct Marker {
  std::string find;
  std::string replacement;
};

// A place in a text that one scan replaces: bytes [begin, end) become the
// replacement of marker `marker`.
struct Cut {
  size_t begin;
  size_t end;
  size_t marker;
};

// Whether the built-in markers (frame number, extension, character codes)
// are replaced besides the variables': always in frame files, in the
// command line only with COMMAND_VAR=ON.
enum class BuiltInMarkers : bool { left = false, replaced = true };

class MarkerSet {
 public:
  // Builds the markers of one frame; storage is reused from frame to frame.
  // A value's text is made only when its marker is first met.
  void prepare(const FrameContext& frame, BuiltInMarkers builtIns, const std::string& indicator,
               const VariableTable& table);

  // Applies every marker to `text`, in order. A text holding no first byte
  // of any marker is passed over with one scan.
  void apply(std::string& text);

  // The bytes that can begin a marker (the one such byte, or -1): apply
  // leaves a text holding none of them as it is.
  const std::array<bool, 256>& firstBytes() const { return firstByte_; }
  int onlyFirstByte() const { return onlyFirstByte_; }

  // The markers, in order; a value's text is made when it is asked for.
  size_t size() const { return used_; }
  const Marker& operator[](size_t i);
  const std::string& find(size_t i) const { return slots_[i].marker.find; }

  // Whether this frame's markers are applied in one scan. Then the places
  // that apply replaces depend only on the find texts and the text, never
  // on the values.
  bool inOneScan() const { return oneScan_; }
  // Calls onCut(Cut) for the places that apply replaces in `text`, in
  // order, when it does so in one scan. False when it does not (not
  // inOneScan(), or this text makes it apply the markers one after
  // another); the places given before are then to be dropped.
  bool cuts(std::string_view text, const std::function<void(const Cut&)>& onCut) const;

  MarkerSet();
  ~MarkerSet();
  MarkerSet(MarkerSet&&) noexcept;
  MarkerSet& operator=(MarkerSet&&) noexcept;

 private:
  struct Slot {
    Marker marker;
    float value = 0;       // a variable's value,
    bool pending = false;  // whose text is not made yet
    // The replacement is the text of the value with these bits, kept from
    // an earlier frame while the value stays the same.
    bool holdsValueText = false;
    uint32_t valueBits = 0;
  };
  Marker& next();
  const std::string& replacement(size_t i);
  size_t nextFirst(const char* data, size_t from, size_t end) const;
  size_t nextStretch(const char* data, size_t from, size_t end) const;
  // nextStretch, as the tree's walk asks for it.
  auto stretches() const {
    return [this](const char* data, size_t from, size_t end) { return nextStretch(data, from, end); };
  }
  // Gives up (false, `text` unchanged) where one scan would differ.
  bool applyInOneScan(std::string& text, size_t stretch);

  std::vector<Slot> slots_;  // entries beyond used_ keep their storage
  size_t used_ = 0;
  // Bytes of a text that can start an occurrence of some marker.
  std::array<bool, 256> firstByte_{};
  int onlyFirstByte_ = -1;  // the one such byte, when there is only one
  bool oneScan_ = false;    // whether this frame's markers allow one scan
  // The find texts as a tree of their bytes (output/marker_tree.h),
  // rebuilt only when they change.
  std::unique_ptr<MarkerTree> tree_;
  std::vector<const std::string*> finds_;
  std::string result_;  // working storage of applyInOneScan
};

// The marker substitution of one text for one frame.
void substituteMarkers(std::string& text, const FrameContext& frame, BuiltInMarkers builtIns,
                       const std::string& indicator, const VariableTable& table);

}  // namespace kvx
