#include "kvx-check/selection.h"

#include <algorithm>

namespace kvx::check {

std::optional<std::vector<Code>> codeList(std::string_view list, std::string& bad) {
  std::vector<Code> codes;
  for (;;) {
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

void applySelection(Check& c, const Selection& selection) {
  std::set<Code> wholeFile;
  std::set<std::pair<int64_t, Code>> atLine;
  Findings notes;
  for (const Suppression& s : c.suppressions) {
    for (const std::string& word : s.codes) {
      const std::optional<Code> code = codeNamed(word);
      if (!code) {
        addAtLine(notes, c, s.commentLine, Code::unknownSuppressedCode,
                  "the suppression names " + word + ", which is no code of kvx-check");
      } else if (s.wholeFile) {
        wholeFile.insert(*code);
      } else if (s.line > 0) {
        atLine.insert({s.line, *code});
      }
    }
  }
  auto silenced = [&](const Finding& f) {
    if (f.severity < selection.lowest) return true;
    if (selection.enabled.contains(f.code)) return false;
    if (selection.disabled.contains(f.code) || wholeFile.contains(f.code)) return true;
    return f.file == c.fileName && atLine.contains({f.line, f.code});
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
