// How a frame file ends: as its template does.
//
// Every line of the template that ends with a line end of its own (CR LF,
// or CR) is written with CR LF. The last line may have none: the data ends
// inside it. A template typed with LF line ends is read as one such line,
// since a LF alone is an ordinary byte of the line. Then the frame file
// ends as the template does: a line that ends with a LF gets no line end, a
// line that holds a LF elsewhere gets a LF, and any other gets CR LF.
#pragma once

#include <string_view>

namespace kvx {

// The line end written after every line that has one of its own.
inline constexpr std::string_view kFrameLineEnd = "\r\n";

// The line end written after the template's last line when it has none of
// its own; `line` is the line as read (its NUL bytes dropped), before any
// marker is replaced. The result is kFrameLineEnd or a tail of it.
constexpr std::string_view lastLineEnd(std::string_view line) {
  if (line.ends_with('\n')) return kFrameLineEnd.substr(2);
  if (line.find('\n') != std::string_view::npos) return kFrameLineEnd.substr(1);
  return kFrameLineEnd;
}

}  // namespace kvx
