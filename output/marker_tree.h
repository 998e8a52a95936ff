// The find texts of one frame's markers as a tree of their bytes, private
// to the marker substitution (output/substitute.cpp) and its tests.
//
// The child of node n for a text byte b is children[n * stride +
// classOf[b]], -1 for none (class 0 stands for every byte that no find
// text holds, in either case); markerAt[n] is the first marker whose find
// text ends at n, -1 for none. findCuts walks it over the stretches of a
// text (see output/substitute.cpp) and gives the places one scan replaces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "output/substitute.h"

namespace kvx {

class MarkerTree {
 public:
  // Builds the tree of `finds` (in marker order) unless it is already
  // built for them; false when it would be too large, and the markers are
  // then applied one after another.
  bool build(const std::vector<const std::string*>& finds);

  // The places one scan replaces, from `stretch`, the first leading byte of
  // the text, each given to onCut(Cut); false where one scan would differ.
  // nextStretch(data, from, n) is the next leading byte at or after `from`.
  template <class NextStretch, class OnCut>
  bool findCuts(const char* data, size_t n, size_t stretch, NextStretch&& nextStretch,
                OnCut& onCut) const;

 private:
  std::array<uint8_t, 256> classOf_{};
  size_t stride_ = 0;
  std::vector<int32_t> children_;
  std::vector<int32_t> markerAt_;
  std::vector<uint8_t> hasChild_;
  std::vector<std::string> finds_;
  bool built_ = false;
  bool fits_ = false;
};

template <class NextStretch, class OnCut>
bool MarkerTree::findCuts(const char* data, size_t n, size_t stretch, NextStretch&& nextStretch,
                          OnCut& onCut) const {
  bool openBefore = false;
  const int32_t* children = children_.data();
  const int32_t* markerAt = markerAt_.data();
  const uint8_t* classOf = classOf_.data();
  const size_t stride = stride_;
  while (stretch < n) {
    // Follow the stretch's bytes down the tree, noting the first marker (in
    // order) whose find text ends on the way. The walk cannot pass the
    // next leading byte, which no find text holds after its first.
    size_t node = 0;
    size_t k = stretch;
    int32_t best = -1;
    size_t bestEnd = 0;
    while (k < n) {
      const int32_t child = children[node * stride + classOf[static_cast<unsigned char>(data[k])]];
      if (child < 0) break;
      node = static_cast<size_t>(child);
      ++k;
      const int32_t m = markerAt[node];
      if (m >= 0 && (best < 0 || m < best)) {
        best = m;
        bestEnd = k;
      }
    }
    const size_t following = nextStretch(data, k, n);
    // The whole stretch begins a longer find text.
    const bool open = following == k && hasChild_[node] != 0;
    if (best >= 0) {
      if (openBefore) return false;
      onCut(Cut{stretch, bestEnd, static_cast<size_t>(best)});
    }
    openBefore = open;
    stretch = following;
  }
  return true;
}

}  // namespace kvx
