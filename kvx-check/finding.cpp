#include "kvx-check/finding.h"

#include "text/strings.h"

namespace kvx::check {

Finding& addAtColumn(Findings& findings, const ControlFile& c, const ControlStatement& s,
                     size_t column, Severity severity, std::string message) {
  return findings.emplace_back(Finding{c.fileName, s.line, static_cast<int64_t>(column), severity,
                                       std::move(message), s.text, "", std::nullopt});
}

Finding& addAt(Findings& findings, const ControlFile& c, const ControlStatement& s, int token,
               Severity severity, std::string message) {
  size_t column;
  if (token >= 1 && token <= s.tokenCount) {
    column = s.columns[static_cast<size_t>(token) - 1];
  } else {
    const size_t last = s.text.find_last_not_of(kBlank);
    column = last == std::string::npos ? 1 : last + 2;
  }
  return addAtColumn(findings, c, s, column, severity, std::move(message));
}

Finding& addToFile(Findings& findings, const ControlFile& c, Severity severity,
                   std::string message) {
  return findings.emplace_back(
      Finding{c.fileName, 0, 0, severity, std::move(message), "", "", std::nullopt});
}

Finding& addAtOrToFile(Findings& findings, const ControlFile& c, const ControlStatement* s,
                       int token, Severity severity, std::string message) {
  if (s != nullptr) return addAt(findings, c, *s, token, severity, std::move(message));
  return addToFile(findings, c, severity, std::move(message));
}

}  // namespace kvx::check
