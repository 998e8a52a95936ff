#include "kvx-check/lsp/positions.h"

namespace kvx::check::lsp {
namespace {

// The length of the UTF-8 sequence at `at`, and its UTF-16 units: 1 and 1
// for a byte that starts no valid sequence.
void sequenceAt(std::string_view line, size_t at, size_t& bytes, size_t& units) {
  const auto b = static_cast<unsigned char>(line[at]);
  size_t length = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3
                                : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (length == 0 || at + length > line.size()) length = 1;
  for (size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(line[at + k]) & 0xC0) != 0x80) {
      length = 1;
      break;
    }
  }
  bytes = length;
  units = length == 4 ? 2 : 1;
}

}  // namespace

std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(from, i - from));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    from = i + 1;
  }
  lines.push_back(text.substr(from));
  return lines;
}

size_t characterOf(std::string_view line, size_t bytes, PositionUnit unit) {
  if (unit == PositionUnit::utf8) return bytes;
  size_t character = 0;
  for (size_t at = 0; at < bytes;) {
    if (at >= line.size()) {
      character += bytes - at;
      break;
    }
    size_t length = 1;
    size_t units = 1;
    sequenceAt(line, at, length, units);
    character += units;
    at += length;
  }
  return character;
}

size_t byteOf(std::string_view line, size_t character, PositionUnit unit) {
  if (unit == PositionUnit::utf8) return std::min(character, line.size());
  size_t at = 0;
  for (size_t counted = 0; at < line.size() && counted < character;) {
    size_t length = 1;
    size_t units = 1;
    sequenceAt(line, at, length, units);
    counted += units;
    at += length;
  }
  return at;
}

}  // namespace kvx::check::lsp
