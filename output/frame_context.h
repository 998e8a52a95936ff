// What the output steps know of the frame being rendered, and the built-in
// markers that put it into a frame file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kvx {

struct FrameContext {
  int16_t frameNumber = 0;
  std::string numberText;  // the frame number's digits: 7, 120
  std::string extension;   // three digits: 007, 120
};

FrameContext makeFrameContext(int16_t frameNumber);

// The built-in markers, each the variable indicator followed by its word, in
// the order they are replaced (before every variable): the frame number, its
// extension, and the character whose code is the frame number.
constexpr std::string_view kFrameMarker = "FRAME";
constexpr std::string_view kExtensionMarker = "EXT";
constexpr std::string_view kAsciiMarker = "ASCII";
constexpr std::string_view kBuiltInMarkers[] = {kFrameMarker, kExtensionMarker, kAsciiMarker};

// Whether the ASCII marker is replaced at `frame`: only from 64 to 254.
constexpr bool replacesAsciiMarker(int16_t frame) { return frame > 63 && frame < 255; }

}  // namespace kvx
