// ASCII letters and their case, the one folding rule of the program: only
// a to z and A to Z change case. Bytes above 127 (code page 437 letters
// among them) and every other byte compare as they stand, so that names and
// words fold the same on every host and in every locale.
#pragma once

#include <cstddef>
#include <string_view>

namespace kvx {

constexpr bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool isAsciiLetter(char c) { return isAsciiUpper(c) || isAsciiLower(c); }

constexpr char upperByte(char c) { return isAsciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char lowerByte(char c) { return isAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// True when the texts are equal but for ASCII case.
constexpr bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (upperByte(a[i]) != upperByte(b[i])) return false;
  }
  return true;
}

}  // namespace kvx
