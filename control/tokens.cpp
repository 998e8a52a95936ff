/*
 * Cuts one control-file line into tokens, working on views into an upper-cased copy and storing
 * each piece through keep.
 */
#include "control/tokens.h"

#include <algorithm>

#include "text/strings.h"

namespace kvx {

int16_t tokenizeLine(std::string_view line, TokenList& tokens, TokenStarts* starts) {
  // Only the slots are cleared: entries of starts beyond the returned count keep their old values.
  for (std::string& slot : tokens.slots) slot.clear();
  const std::string upper = upperCase(line);
  std::string_view work = trimBlanks(upper);
  int16_t count = 0;

  auto keep = [&](std::string_view token) {
    ++count;
    if (count > TokenList::kSlots) return;  // further words are dropped
    std::string& slot = tokens.slots[count - 1];
    // The token is a view into upper, so the pointer difference is its offset: in "FRAMES = 10"
    // token 2 starts at 9.
    if (starts != nullptr) (*starts)[count - 1] = static_cast<size_t>(token.data() - upper.data());
    slot.assign(token);
    slot.erase(std::remove(slot.begin(), slot.end(), kBlank), slot.end());
  };

  if (size_t eq = work.find('='); eq != std::string_view::npos) {
    keep(work.substr(0, eq + 1));
    work = trimBlanks(work.substr(eq + 1));
  }
  while (!work.empty()) {
    size_t blank = work.find(kBlank);
    if (blank == std::string_view::npos) {
      keep(work);
      work = {};
    } else {
      keep(work.substr(0, blank));
      work = trimBlanks(work.substr(blank + 1));
    }
  }
  return std::min<int16_t>(count, TokenList::kSlots);
}

}  // namespace kvx
