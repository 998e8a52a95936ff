// What the editor shows over a word of the control file: for a variable's
// marker or definition, its value at the first, middle and last rendered
// frame and a one-line sparkline of its values over every frame; for a
// command word or a built-in marker, what it does; elsewhere on a finding,
// what its code means.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kvx-check/lsp/document.h"
#include "kvx-check/lsp/positions.h"

namespace kvx::check::lsp {

// A word of a line: a marker (the indicator and the letters, digits and
// "_" after it) or a command word, and where it stands in bytes.
struct Word {
  enum class Kind { none, marker, command } kind = Kind::none;
  std::string text;  // upper case; a marker with its indicator, a command without "="
  size_t from = 0;
  size_t to = 0;
};

// The word at byte `at` of `line`, with `indicator` beginning markers.
Word wordAt(std::string_view line, size_t at, char indicator);

// The variable indicator the document's check ended with ("!" when it is
// none of one character).
char indicatorOf(const Document& d);

// Eight levels of a block, one character per value, scaled between the
// values' least and greatest (the middle level when they are all one);
// at most `width` characters, each the value of an evenly spaced frame.
std::string sparkline(const std::vector<float>& values, size_t width);

// The answer to a textDocument/hover request, null when there is nothing
// to show.
nlohmann::json hover(const Document& d, const nlohmann::json& params, PositionUnit unit);

}  // namespace kvx::check::lsp
