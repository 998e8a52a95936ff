// What each command word and built-in marker does, for the editor's hover
// and completion: one short paragraph each.
#pragma once

#include <string_view>

namespace kvx::check::lsp {

// The explanation of command word `word` (without its "=", upper case);
// empty for a word that is no command.
std::string_view commandHelp(std::string_view word);

// The explanation of built-in marker `word` (without the indicator, upper
// case); empty for another word.
std::string_view builtInMarkerHelp(std::string_view word);

}  // namespace kvx::check::lsp
