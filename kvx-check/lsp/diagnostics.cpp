#include "kvx-check/lsp/diagnostics.h"

#include "kvx-check/report.h"
#include "kvx-check/help_link.h"

namespace kvx::check::lsp {
namespace {

// The protocol's severities: Error 1, Warning 2, Information 3.
int severityOf(Severity s) {
  switch (s) {
    case Severity::error:
      return 1;
    case Severity::warning:
      return 2;
    case Severity::note:
      return 3;
  }
  return 1;
}

nlohmann::json position(size_t line, size_t character) {
  return {{"line", line}, {"character", character}};
}

}  // namespace

std::string explanationLink(Code) { return kHelpLink; }

nlohmann::json rangeOf(const Document& d, const Finding& f, PositionUnit unit) {
  const size_t line = f.line > 0 ? static_cast<size_t>(f.line) - 1 : 0;
  // The document's own lines as the editor holds them; another file's line
  // as the finding quotes it.
  std::string_view text = f.text;
  if (isOwnFinding(d, f)) {
    const std::vector<std::string_view> lines = linesOf(d.text);
    text = line < lines.size() ? lines[line] : std::string_view();
  }
  if (f.line <= 0) return {{"start", position(0, 0)}, {"end", position(0, 0)}};
  if (f.column <= 0) {
    return {{"start", position(line, 0)}, {"end", position(line, characterOf(text, text.size(), unit))}};
  }
  const size_t from = static_cast<size_t>(f.column) - 1;
  return {{"start", position(line, characterOf(text, from, unit))},
          {"end", position(line, characterOf(text, from + f.length, unit))}};
}

nlohmann::json diagnosticOf(const Document& d, const Finding& f, PositionUnit unit) {
  return {{"range", rangeOf(d, f, unit)},
          {"severity", severityOf(f.severity)},
          {"code", codeName(f.code)},
          {"codeDescription", {{"href", explanationLink(f.code)}}},
          {"source", "kvx-check"},
          {"message", shownText(shownMessage(f))}};
}

std::map<std::string, nlohmann::json> diagnosticsByUri(const Document& d, PositionUnit unit) {
  std::map<std::string, nlohmann::json> byUri;
  byUri[d.uri] = nlohmann::json::array();
  for (const Finding& f : d.check.findings) {
    nlohmann::json& list = byUri[uriOf(d, f)];
    if (list.is_null()) list = nlohmann::json::array();
    list.push_back(diagnosticOf(d, f, unit));
  }
  return byUri;
}

}  // namespace kvx::check::lsp
