#include "kvx-check/lsp/completion.h"

#include "control/commands.h"
#include "kvx-check/lsp/command_help.h"
#include "kvx-check/lsp/hover.h"
#include "output/frame_context.h"

namespace kvx::check::lsp {
namespace {

// The protocol's item kinds.
constexpr int kVariableKind = 6;
constexpr int kKeywordKind = 14;
constexpr int kConstantKind = 21;

bool isNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

nlohmann::json item(std::string label, int kind, std::string_view detail, std::string_view help,
                    const nlohmann::json& range) {
  nlohmann::json i = {{"label", label},
                      {"kind", kind},
                      {"detail", std::string(detail)},
                      {"textEdit", {{"range", range}, {"newText", label}}}};
  if (!help.empty()) i["documentation"] = {{"kind", "markdown"}, {"value", std::string(help)}};
  return i;
}

}  // namespace

nlohmann::json completion(const Document& d, const nlohmann::json& params, PositionUnit unit) {
  nlohmann::json items = nlohmann::json::array();
  const size_t lineNumber = params.at("position").at("line").get<size_t>();
  const size_t character = params.at("position").at("character").get<size_t>();
  const std::vector<std::string_view> lines = linesOf(d.text);
  if (lineNumber >= lines.size()) return items;
  const std::string_view line = lines[lineNumber];
  const size_t at = byteOf(line, character, unit);
  const char indicator = indicatorOf(d);

  size_t start = at;
  while (start > 0 && isNameByte(line[start - 1])) --start;
  auto rangeFrom = [&](size_t from) {
    return nlohmann::json{
        {"start", {{"line", lineNumber}, {"character", characterOf(line, from, unit)}}},
        {"end", {{"line", lineNumber}, {"character", character}}}};
  };

  if (start > 0 && line[start - 1] == indicator) {
    const nlohmann::json range = rangeFrom(start - 1);
    const VariableTable& table = d.check.definedTable;
    for (int n = 1; n <= table.count; ++n) {
      const Variable& v = table[n];
      items.push_back(item(v.name, kVariableKind,
                           v.kind == VariableKind::keyframed ? "keyframed variable"
                                                             : "repeating variable",
                           "", range));
    }
    for (std::string_view word : kBuiltInMarkers) {
      std::string marker(1, indicator);
      marker.append(word);
      items.push_back(item(std::move(marker), kConstantKind, "built-in marker",
                           builtInMarkerHelp(word), range));
    }
    return items;
  }
  // A command word: the first word of its line, before any "=".
  const size_t first = line.find_first_not_of(' ');
  const bool firstWord = first == std::string_view::npos || first >= start;
  const bool dotted = start > 0 && line[start - 1] == '.';  // .BAT=, .000=
  if (!firstWord && !(dotted && first == start - 1)) return items;
  const nlohmann::json range = rangeFrom(dotted ? start - 1 : start);
  for (const CommandWord& w : commandWords()) {
    items.push_back(item(std::string(w.word) + "=", kKeywordKind, "command", commandHelp(w.word),
                         range));
  }
  return items;
}

}  // namespace kvx::check::lsp
