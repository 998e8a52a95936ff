#include "kvx-check/lsp/actions.h"

#include <algorithm>
#include <map>
#include <vector>

#include "kvx-check/lsp/diagnostics.h"
#include "kvx-check/report.h"
#include "kvx-check/shown.h"

namespace kvx::check::lsp {
namespace {

constexpr const char* kQuickFix = "quickfix";
constexpr const char* kFixAll = "source.fixAll.kvx-check";

// Whether an action of `kind` is among those asked for (a kind asked for
// takes in its sub-kinds); everything when the request names none.
bool asked(const nlohmann::json& only, std::string_view kind) {
  if (!only.is_array()) return true;
  for (const nlohmann::json& k : only) {
    if (!k.is_string()) continue;
    const std::string& want = k.get_ref<const std::string&>();
    if (kind == want || (kind.starts_with(want) && kind.size() > want.size() &&
                         kind[want.size()] == '.')) {
      return true;
    }
  }
  return false;
}

std::string editorText(std::string_view bytes) {
  return isUtf8(bytes) ? std::string(bytes) : shownText(bytes);
}

nlohmann::json editOf(const Document& d, const Finding& f, PositionUnit unit) {
  const std::vector<std::string_view> lines = linesOf(d.text);
  const size_t line = static_cast<size_t>(f.line) - 1;
  const std::string_view text = line < lines.size() ? lines[line] : std::string_view();
  const size_t from = f.fix->column - 1;
  return {{"range",
           {{"start", {{"line", line}, {"character", characterOf(text, from, unit)}}},
            {"end",
             {{"line", line}, {"character", characterOf(text, from + f.fix->length, unit)}}}}},
          {"newText", editorText(f.fix->text)}};
}

bool repairable(const Document& d, const Finding& f) {
  return f.fix && isOwnFinding(d, f) && f.line > 0 && f.fix->column > 0;
}

}  // namespace

nlohmann::json codeActions(const Document& d, const nlohmann::json& params, PositionUnit unit) {
  nlohmann::json actions = nlohmann::json::array();
  const nlohmann::json& range = params.at("range");
  const int64_t first = range.at("start").at("line").get<int64_t>() + 1;
  const int64_t last = range.at("end").at("line").get<int64_t>() + 1;
  const nlohmann::json only =
      params.contains("context") ? params["context"].value("only", nlohmann::json()) : nlohmann::json();

  if (asked(only, kQuickFix)) {
    for (const Finding& f : d.check.findings) {
      if (!repairable(d, f) || f.line < first || f.line > last) continue;
      const std::string from = editorText(std::string_view(f.text).substr(
          std::min(f.fix->column - 1, f.text.size()), f.fix->length));
      nlohmann::json action = {
          {"title", "Replace \"" + from + "\" with \"" + editorText(f.fix->text) + "\""},
          {"kind", kQuickFix},
          {"isPreferred", true},
          {"diagnostics", nlohmann::json::array({diagnosticOf(d, f, unit)})},
          {"edit", {{"changes", {{d.uri, nlohmann::json::array({editOf(d, f, unit)})}}}}}};
      actions.push_back(std::move(action));
    }
  }

  if (asked(only, kFixAll)) {
    // As --fix repairs the file: on each line from the right, a repair that
    // overlaps the one after it left out.
    std::map<int64_t, std::vector<const Finding*>> byLine;
    for (const Finding& f : d.check.findings) {
      if (repairable(d, f)) byLine[f.line].push_back(&f);
    }
    nlohmann::json edits = nlohmann::json::array();
    for (auto& [line, fixes] : byLine) {
      std::sort(fixes.begin(), fixes.end(), [](const Finding* a, const Finding* b) {
        return a->fix->column > b->fix->column;
      });
      size_t limit = fixes.front()->text.size() + 1;
      for (const Finding* f : fixes) {
        if (f->fix->column + f->fix->length > limit) continue;
        edits.push_back(editOf(d, *f, unit));
        limit = f->fix->column;
      }
    }
    if (!edits.empty()) {
      actions.push_back({{"title", "Make every kvx-check repair"},
                         {"kind", kFixAll},
                         {"edit", {{"changes", {{d.uri, edits}}}}}});
    }
  }
  return actions;
}

}  // namespace kvx::check::lsp
