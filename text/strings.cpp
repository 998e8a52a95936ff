#include "text/strings.h"

#include <cstring>

namespace kvx {

std::string upperCase(std::string_view text) {
  std::string out(text);
  upperCaseInPlace(out);
  return out;
}

void upperCaseInPlace(std::string& text) {
  for (char& c : text) c = upperByte(c);
}

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerByte(c);
  return out;
}

std::string_view lastPathPart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view lastNamePart(std::string_view name) {
  const size_t slash = name.find_last_of("\\/");
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::string forwardSlashes(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = c == '\\' ? '/' : c;
  return out;
}

std::string_view trimLeft(std::string_view text) {
  size_t i = text.find_first_not_of(kBlank);
  // Text of blanks alone gives an empty view.
  return i == std::string_view::npos ? std::string_view() : text.substr(i);
}

std::string_view trimRight(std::string_view text) {
  size_t i = text.find_last_not_of(kBlank);
  return i == std::string_view::npos ? std::string_view() : text.substr(0, i + 1);
}

std::string_view trimBlanks(std::string_view text) { return trimRight(trimLeft(text)); }

// Copies whole runs between NULs rather than single bytes: "ab\0cd" appends "ab", then "cd".
void appendWithoutNul(std::string& line, const char* begin, const char* end) {
  while (begin < end) {
    const char* nul = static_cast<const char*>(std::memchr(begin, '\0', end - begin));
    const char* stop = nul != nullptr ? nul : end;
    line.append(begin, stop);
    begin = nul != nullptr ? nul + 1 : end;
  }
}

}  // namespace kvx
