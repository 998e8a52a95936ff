// How near two words are, for the hints of misspelt words.
#pragma once

#include <string>
#include <string_view>

namespace kvx::check {

// Edits (insertions, deletions, changes, exchanges of neighbours) that
// turn `a` into `b`.
int editDistance(std::string_view a, std::string_view b);

// " (did you mean FRAMES=?)" for a first token ("FRAMS=") near one of the
// run's command words, or "".
std::string commandHint(std::string_view firstToken);

}  // namespace kvx::check
