#include "kvx-check/selection.h"

#include <algorithm>

namespace kvx::check {

std::optional<std::vector<Code>> codeList(std::string_view list, std::string& bad) {
  std::vector<Code> codes;
  for (;;) {
    // The last word has no comma, so npos is cut to the size left, which ends the loop.
    const size_t end = std::min(list.find(','), list.size());
    const std::string_view word = list.substr(0, end);
    const std::optional<Code> code = codeNamed(word);
    if (!code) {
      bad = std::string(word);
      return std::nullopt;
    }
    codes.push_back(*code);
    if (end == list.size()) return codes;
    list.remove_prefix(end + 1);
  }
}

bool silencedAtItsLine(const ControlFile& c, const Finding& f) {
  if (f.file != c.fileName || f.line <= 0) return false;
  // The comments are in the order of the lines they silence (those still
  // waiting for their line, at 0, last): a binary search finds the line's.
  const std::vector<Suppression>& all = c.suppressions;
  auto at = std::lower_bound(all.begin(), all.end(), f.line, [](const Suppression& s, int64_t line) {
    return s.line != 0 && s.line < line;
  });
  const std::string name = codeName(f.code);
  for (; at != all.end() && at->line == f.line; ++at) {
    if (!at->wholeFile && std::find(at->codes.begin(), at->codes.end(), name) != at->codes.end()) {
      return true;
    }
  }
  return false;
}

void applySelection(Check& c, const Selection& selection) {
  std::set<Code> wholeFile;
  Findings notes;
  // A word that is no code is a note, capped as every finding is.
  int64_t notesLeftOut = 0;
  for (const Suppression& s : c.suppressions) {
    for (const std::string& word : s.codes) {
      const std::optional<Code> code = codeNamed(word);
      if (!code) {
        if (notes.size() == kShownPerCode) {
          ++notesLeftOut;
          continue;
        }
        addAtLine(notes, c, s.commentLine, Code::unknownSuppressedCode,
                  "the suppression names " + word + ", which is no code of kvx-check");
      } else if (s.wholeFile) {
        wholeFile.insert(*code);
      }
    }
  }
  if (notesLeftOut > 0) {
    c.leftOut.push_back({c.fileName, Code::unknownSuppressedCode, Severity::note, notesLeftOut, 0});
  }
  auto silenced = [&](const Finding& f) {
    if (f.severity < selection.lowest) return true;
    if (selection.enabled.contains(f.code)) return false;
    if (selection.disabled.contains(f.code) || wholeFile.contains(f.code)) return true;
    return silencedAtItsLine(c, f);
  };
  std::erase_if(c.findings, silenced);
  for (Finding& note : notes) {
    if (!silenced(note)) c.findings.push_back(std::move(note));
  }
  // Those left out of the report, by the same rules: one finding that
  // stands for them, after the last of its file.
  for (const LeftOut& l : c.leftOut) {
    if (l.severity < selection.lowest || (!selection.enabled.contains(l.code) &&
                                          (selection.disabled.contains(l.code) ||
                                           wholeFile.contains(l.code)))) {
      continue;
    }
    const int64_t n = selection.enabled.contains(l.code) ? l.count : l.count - l.silencedAtLine;
    if (n <= 0) continue;
    auto last = std::find_if(c.findings.rbegin(), c.findings.rend(),
                             [&](const Finding& f) { return f.file == l.file; });
    c.findings.insert(last.base(), leftOutFinding(l, n));
  }
  c.leftOut.clear();
}

}  // namespace kvx::check
