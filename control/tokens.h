// The tokens of one control-file line.
//
// A line is upper-cased and trimmed of blanks; when it holds a "=", token 1
// is everything up to and including the first "=" with its blanks removed
// (so "FRAMES = 10" is the command FRAMES=); the rest is split at runs of
// blanks. At most ten tokens are kept. Slots beyond the count read as empty
// texts: every line starts from an empty list.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvx {

struct TokenList {
  static constexpr int kSlots = 10;

  // Slot n (1 to 10); an empty text beyond the line's tokens.
  const std::string& operator[](int n) const { return slots[n - 1]; }

  std::array<std::string, kSlots> slots;
};

// Where each token begins in the line it came from: the 0-based offset in
// `line` of the first byte of token n is starts[n - 1].
using TokenStarts = std::array<size_t, TokenList::kSlots>;

// Fills `tokens` from `line` and returns the count (0 to 10); `starts`, when
// given, receives where each token begins.
int16_t tokenizeLine(std::string_view line, TokenList& tokens, TokenStarts* starts = nullptr);

}  // namespace kvx
