#include "kvx-check/lsp/hover.h"

#include <cmath>

#include "kvx-check/lsp/command_help.h"
#include "kvx-check/lsp/diagnostics.h"
#include "control/commands.h"
#include "output/frame_context.h"
#include "text/numbers.h"
#include "text/strings.h"

namespace kvx::check::lsp {
namespace {

bool isNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

nlohmann::json rangeOfWord(std::string_view line, size_t lineNumber, const Word& w,
                           PositionUnit unit) {
  return {{"start", {{"line", lineNumber}, {"character", characterOf(line, w.from, unit)}}},
          {"end", {{"line", lineNumber}, {"character", characterOf(line, w.to, unit)}}}};
}

nlohmann::json markdown(std::string text) {
  return {{"kind", "markdown"}, {"value", std::move(text)}};
}

std::string plural(size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// The variable's values, its frames and the three rendered frames.
std::string valuesOf(const Document& d, int n) {
  const ControlFile& c = d.check;
  const Variable& v = c.table[n];
  std::string out = "**" + v.name + "**: ";
  out += v.kind == VariableKind::keyframed ? "keyframed, " + plural(static_cast<size_t>(v.keyCount), "key")
                                           : std::string("repeating");
  out += "\n\n";
  std::vector<float> curve;
  std::vector<size_t> rendered;
  for (size_t i = 0; i < c.frames.values.size(); ++i) {
    const std::vector<float>& row = c.frames.values[i];
    if (static_cast<size_t>(n) > row.size()) break;
    curve.push_back(row[static_cast<size_t>(n) - 1]);
    if (i < c.frames.rendered.size() && c.frames.rendered[i]) rendered.push_back(i);
  }
  if (rendered.empty()) {
    out += "No frame is rendered.";
  } else {
    const size_t picks[] = {rendered.front(), rendered[(rendered.size() - 1) / 2], rendered.back()};
    std::string line;
    size_t previous = SIZE_MAX;
    for (size_t frame : picks) {
      if (frame == previous) continue;
      previous = frame;
      if (!line.empty()) line += " · ";
      line += "frame " + std::to_string(frame + 1) + ": `" + formatSingle(curve[frame]) + "`";
    }
    out += line;
  }
  if (!curve.empty()) {
    out += "\n\n`" + sparkline(curve, 60) + "` frames 1 to " + std::to_string(curve.size());
  }
  return out;
}

}  // namespace

char indicatorOf(const Document& d) {
  const std::string& indicator = d.check.settings.variableIndicator;
  return indicator.size() == 1 ? indicator[0] : '!';
}

Word wordAt(std::string_view line, size_t at, char indicator) {
  Word w;
  size_t from = std::min(at, line.size());
  if (from < line.size() && line[from] == indicator) ++from;  // on the indicator itself
  size_t start = from;
  while (start > 0 && isNameByte(line[start - 1])) --start;
  size_t end = from;
  while (end < line.size() && isNameByte(line[end])) ++end;
  if (start > 0 && line[start - 1] == indicator && end > start) {
    w.kind = Word::Kind::marker;
    w.from = start - 1;
    w.to = end;
    w.text = upperCase(line.substr(w.from, w.to - w.from));
    return w;
  }
  // A command word: the line's first word, up to its "=".
  const size_t first = line.find_first_not_of(' ');
  const size_t equals = line.find('=');
  if (first == std::string_view::npos || equals == std::string_view::npos) return w;
  const size_t blank = line.find(' ', first);
  if (blank < equals || at < first || at > equals) return w;
  w.kind = Word::Kind::command;
  w.from = first;
  w.to = equals + 1;
  w.text = upperCase(line.substr(first, equals - first));
  return w;
}

std::string sparkline(const std::vector<float>& values, size_t width) {
  static constexpr const char* kLevels[] = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
  if (values.empty() || width == 0) return "";
  double least = INFINITY;
  double greatest = -INFINITY;
  for (float v : values) {
    if (!std::isfinite(v)) continue;
    least = std::min(least, static_cast<double>(v));
    greatest = std::max(greatest, static_cast<double>(v));
  }
  const size_t count = std::min(width, values.size());
  std::string out;
  for (size_t k = 0; k < count; ++k) {
    const size_t at = count == 1 ? 0 : k * (values.size() - 1) / (count - 1);
    const double v = values[at];
    if (!std::isfinite(v)) {
      out += ' ';
    } else if (greatest <= least) {
      out += kLevels[3];
    } else {
      out += kLevels[static_cast<int>(std::lround((v - least) / (greatest - least) * 7))];
    }
  }
  return out;
}

nlohmann::json hover(const Document& d, const nlohmann::json& params, PositionUnit unit) {
  const size_t lineNumber = params.at("position").at("line").get<size_t>();
  const size_t character = params.at("position").at("character").get<size_t>();
  const std::vector<std::string_view> lines = linesOf(d.text);
  if (lineNumber >= lines.size()) return nullptr;
  const std::string_view line = lines[lineNumber];
  const size_t at = byteOf(line, character, unit);
  const Word w = wordAt(line, at, indicatorOf(d));
  if (w.kind == Word::Kind::marker) {
    const std::string_view bare = std::string_view(w.text).substr(1);
    const std::string_view builtIn = builtInMarkerHelp(bare);
    const int n = findVariable(d.check.table, w.text);
    if (n > 0) {
      return {{"contents", markdown(valuesOf(d, n))},
              {"range", rangeOfWord(line, lineNumber, w, unit)}};
    }
    if (!builtIn.empty()) {
      return {{"contents", markdown("**" + w.text + "**: " + std::string(builtIn))},
              {"range", rangeOfWord(line, lineNumber, w, unit)}};
    }
  } else if (w.kind == Word::Kind::command) {
    const std::string_view help = commandHelp(w.text);
    if (!help.empty()) {
      return {{"contents", markdown(std::string(help))},
              {"range", rangeOfWord(line, lineNumber, w, unit)}};
    }
  }
  // On a finding of the line: what its code means.
  for (const Finding& f : d.check.findings) {
    if (!isOwnFinding(d, f) || f.line != static_cast<int64_t>(lineNumber) + 1) continue;
    const size_t from = f.column > 0 ? static_cast<size_t>(f.column) - 1 : 0;
    const size_t to = f.column > 0 ? from + std::max<size_t>(f.length, 1) : line.size();
    if (at < from || at >= to) continue;
    const CodeInfo& info = infoOf(f.code);
    return {{"contents", markdown("**" + codeName(f.code) + "**: " + std::string(info.summary) +
                                  "\n\n" + std::string(info.explanation))}};
  }
  return nullptr;
}

}  // namespace kvx::check::lsp
