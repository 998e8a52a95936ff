// Byte-string helpers with the program's own edge rules.
//
// Texts are byte strings; bytes above 127 are code page 437 characters and
// are never changed by case mapping. A blank is the byte 0x20 alone: tabs
// and other control bytes are ordinary characters to every trim. Positions
// are 1-based, as the control-file language counts them.
#pragma once

#include <string>
#include <string_view>

#include "text/ascii.h"

namespace kvx {

constexpr char kBlank = ' ';

// A copy in which only the letters a to z become A to Z.
std::string upperCase(std::string_view text);
void upperCaseInPlace(std::string& text);

// Copies without the blanks at the start, the end, or both.
std::string_view trimLeft(std::string_view text);
std::string_view trimRight(std::string_view text);
std::string_view trimBlanks(std::string_view text);

// Position (1-based) of the first exact occurrence of `find`, 0 if none.
// An empty find text gives 1 in a non-empty text and 0 in an empty one.
size_t findText(std::string_view text, std::string_view find);

// The first n bytes, the last n bytes, and n bytes from position `start`;
// counts beyond the text give what there is.
std::string_view leftPart(std::string_view text, size_t n);
std::string_view rightPart(std::string_view text, size_t n);
std::string_view middlePart(std::string_view text, size_t start, size_t n);

// True when `text` holds the byte `c` anywhere.
// Appends [begin, end) to `line` without its NUL bytes, which the line
// reader drops.
void appendWithoutNul(std::string& line, const char* begin, const char* end);

inline bool holds(std::string_view text, char c) {
  return text.find(c) != std::string_view::npos;
}

// A file name as given, with `extension` (".KVX", or "." alone) added when
// it holds no "." anywhere: a point in a folder part counts too.
inline std::string withDefaultExtension(std::string_view name, std::string_view extension) {
  std::string result(name);
  if (!holds(name, '.')) result += extension;
  return result;
}

}  // namespace kvx
