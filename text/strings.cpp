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

std::string_view trimLeft(std::string_view text) {
  size_t i = text.find_first_not_of(kBlank);
  return i == std::string_view::npos ? std::string_view() : text.substr(i);
}

std::string_view trimRight(std::string_view text) {
  size_t i = text.find_last_not_of(kBlank);
  return i == std::string_view::npos ? std::string_view() : text.substr(0, i + 1);
}

std::string_view trimBlanks(std::string_view text) { return trimRight(trimLeft(text)); }

size_t findText(std::string_view text, std::string_view find) {
  if (text.empty()) return 0;
  size_t i = text.find(find);
  return i == std::string_view::npos ? 0 : i + 1;
}

std::string_view leftPart(std::string_view text, size_t n) { return text.substr(0, n); }

std::string_view rightPart(std::string_view text, size_t n) {
  return n >= text.size() ? text : text.substr(text.size() - n);
}

std::string_view middlePart(std::string_view text, size_t start, size_t n) {
  if (start < 1 || start > text.size()) return {};
  return text.substr(start - 1, n);
}

void appendWithoutNul(std::string& line, const char* begin, const char* end) {
  while (begin < end) {
    const char* nul = static_cast<const char*>(std::memchr(begin, '\0', end - begin));
    const char* stop = nul != nullptr ? nul : end;
    line.append(begin, stop);
    begin = nul != nullptr ? nul + 1 : end;
  }
}

}  // namespace kvx
