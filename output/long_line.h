// A template line too long to be held in memory, substituted from disk.
//
// The line's bytes (its NUL bytes dropped) are gathered in a scratch file
// beside the frame file. Substituting them is one streamed pass per
// marker, in the markers' order, each reading the last pass's bytes and
// writing its own, and each giving exactly what replaceAll gives for the
// whole line: the bytes it has passed are kept as a stack, so that after a
// replacement the search backs up over them as replaceAll's does, however
// far replacements that form new occurrences lead it back. Memory is a few
// windows of bytes per line, whatever its length; the disk holds two
// copies of the line at most.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "output/substitute.h"
#include "text/fault.h"
#include "text/scratch_file.h"

namespace kvx {

class LongLine {
 public:
  static constexpr size_t kDefaultWindow = size_t{256} << 10;

  // `window` bounds the bytes each pass holds in memory (tests make it
  // small to reach the scratch files often).
  explicit LongLine(size_t window = kDefaultWindow);

  // Starts a line, its scratch file in `folder`.
  Status begin(const std::string& folder);
  bool active() const { return active_; }
  // Adds bytes of the line as read (NUL bytes are dropped here).
  Status append(std::string_view bytes);
  // The line's last byte and whether it holds a LF, for its line end.
  bool endsWithLineFeed() const { return last_ == '\n'; }
  bool holdsLineFeed() const { return holdsLineFeed_; }
  uint64_t size() const { return size_; }

  // Applies `markers` to the line as MarkerSet::apply does and hands the
  // result to `emit(std::string_view)` in pieces; ends the line.
  template <class Emit>
  Status substitute(MarkerSet& markers, Emit&& emit);
  // Drops the line.
  void drop();

 private:
  Status flush();
  Status pass(ScratchFile& in, ScratchFile& out, std::string_view find,
              std::string_view replacement, uint64_t limit);

  size_t window_;
  bool active_ = false;
  Status failed_ = Status::success();  // the first failed write of the line's bytes
  std::array<bool, 256> present_{};  // the bytes the line holds
  char last_ = 0;
  bool holdsLineFeed_ = false;
  uint64_t size_ = 0;
  std::string gathered_;  // bytes not yet in files_[current_]
  ScratchFile files_[2];
  int current_ = 0;
  std::string chunk_;
};

template <class Emit>
Status LongLine::substitute(MarkerSet& markers, Emit&& emit) {
  Status status = failed_.ok() ? flush() : failed_;
  // A line without a byte that can begin a marker is left as it is, as
  // MarkerSet::apply leaves it.
  bool any = false;
  const std::array<bool, 256>& first = markers.firstBytes();
  for (int b = 0; b < 256 && !any; ++b) any = first[b] && present_[b];
  if (status.ok() && any) {
    const uint64_t limit = substitutionLimit(size_ > SIZE_MAX ? SIZE_MAX : size_);
    for (size_t i = 0; i < markers.size() && status.ok(); ++i) {
      const Marker& marker = markers[i];
      status = pass(files_[current_], files_[1 - current_], marker.find, marker.replacement, limit);
      current_ = 1 - current_;
    }
  }
  ScratchFile& result = files_[current_];
  for (uint64_t at = 0; status.ok() && at < result.size();) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(window_, result.size() - at));
    chunk_.resize(n);
    status = result.read(at, chunk_.data(), n);
    if (status.ok()) emit(std::string_view(chunk_));
    at += n;
  }
  drop();
  return status;
}

}  // namespace kvx
