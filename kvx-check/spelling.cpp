/*
 * Finds the command word that a mistyped token most likely meant. commandHint words the result of
 * nearestCommand, which cleans the token and ranks the known words by editDistance.
 */
#include "kvx-check/spelling.h"

#include <optional>

#include <algorithm>
#include <vector>

#include "control/commands.h"
#include "kvx-check/shown.h"

namespace kvx::check {

int editDistance(std::string_view a, std::string_view b) {
  // Optimal string alignment: Levenshtein with neighbour exchanges.
  const size_t n = a.size();
  const size_t m = b.size();
  // d[i][j] is the distance between the first i bytes of `a` and the first j of `b`, so row 0 and
  // column 0 are pure insertions or deletions.
  std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1, 0));
  for (size_t i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m; ++j) {
      const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Two swapped neighbours cost one edit here, where two changes would cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[n][m];
}

std::optional<NearestCommand> nearestCommand(std::string_view firstToken) {
  // The last byte, the "=" of "FRAMS=", is cut off without a look at it.
  std::string word(firstToken.substr(0, firstToken.empty() ? 0 : firstToken.size() - 1));
  // Control bytes around a command word are the likeliest mistake of all.
  const size_t spelt = word.size();
  word.erase(std::remove_if(word.begin(), word.end(), isControlByte), word.end());
  // Words far longer than any command word are no misspelling of one.
  if (word.size() > 16) return std::nullopt;
  std::string_view best;
  int bestDistance = 3;
  for (const CommandWord& known : commandWords()) {
    const int d = editDistance(word, known.word);
    // At most two edits count, and the first of equally near words wins. The distance must also be
    // below the known word's length, so an empty word matches nothing.
    if (d < bestDistance && d < static_cast<int>(known.word.size())) {
      best = known.word;
      bestDistance = d;
    }
  }
  if (best.empty()) return std::nullopt;
  return NearestCommand{best, bestDistance + static_cast<int>(spelt - word.size())};
}

std::string commandHint(std::string_view firstToken) {
  const std::optional<NearestCommand> nearest = nearestCommand(firstToken);
  if (!nearest) return "";
  return " (did you mean " + std::string(nearest->word) + "=?)";
}

}  // namespace kvx::check
