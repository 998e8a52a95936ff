// Byte-string helpers with the program's own edge rules.
//
// Texts are byte strings; bytes above 127 are code page 437 characters and
// are never changed by case mapping. A blank is the byte 0x20 alone: tabs
// and other control bytes are ordinary characters to every trim.
#pragma once

#include <string>
#include <string_view>

#include "text/ascii.h"

namespace kvx {

constexpr char kBlank = ' ';

// A copy in which only the letters a to z become A to Z.
std::string upperCase(std::string_view text);
void upperCaseInPlace(std::string& text);
// A copy in which only the letters A to Z become a to z.
std::string lowerCase(std::string_view text);

// The last part of a host path: what follows its last "/", the whole path
// when it has none.
std::string_view lastPathPart(std::string_view path);
// The last part of a DOS-style name, where "\" and "/" both separate.
std::string_view lastNamePart(std::string_view name);
// A DOS-style name with each "\" as "/", for a POSIX command.
std::string forwardSlashes(std::string_view name);

// Copies without the blanks at the start, the end, or both.
std::string_view trimLeft(std::string_view text);
std::string_view trimRight(std::string_view text);
std::string_view trimBlanks(std::string_view text);

// Appends [begin, end) to `line` without its NUL bytes, which the line
// reader drops.
void appendWithoutNul(std::string& line, const char* begin, const char* end);

// True when `text` holds the byte `c` anywhere.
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
