// How near two words are, for the hints of misspelt words.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kvx::check {

// Edits (insertions, deletions, changes, exchanges of neighbours) that
// turn `a` into `b`.
int editDistance(std::string_view a, std::string_view b);

// The command word nearest to a first token ("FRAMS=" gives FRAMES), and
// the edits between them (control bytes dropped count as edits too).
struct NearestCommand {
  std::string_view word;
  int edits = 0;
};
std::optional<NearestCommand> nearestCommand(std::string_view firstToken);

// " (did you mean FRAMES=?)" for a first token ("FRAMS=") near one of the
// run's command words, or "".
std::string commandHint(std::string_view firstToken);

}  // namespace kvx::check
