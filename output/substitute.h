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
// every variable's name with its value text, in table order.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/variables.h"
#include "output/frame_context.h"

namespace kvx {

void replaceAll(std::string& text, std::string_view find, std::string_view replacement);

struct Marker {
  std::string find;
  std::string replacement;
};

class MarkerSet {
 public:
  // Builds the markers of one frame; storage is reused from frame to frame.
  void prepare(const FrameContext& frame, bool withBuiltIns, const std::string& indicator,
               const VariableTable& table);

  // Applies every marker to `text`, in order. A text holding no first byte
  // of any marker is passed over with one scan.
  void apply(std::string& text) const;

  size_t size() const { return used_; }
  const Marker& operator[](size_t i) const { return markers_[i]; }

 private:
  Marker& next();

  std::vector<Marker> markers_;  // entries beyond used_ keep their storage
  size_t used_ = 0;
  std::array<bool, 256> firstByte_{};
};

// The marker substitution of one text for one frame.
void substituteMarkers(std::string& text, const FrameContext& frame, bool withBuiltIns,
                       const std::string& indicator, const VariableTable& table);

}  // namespace kvx
