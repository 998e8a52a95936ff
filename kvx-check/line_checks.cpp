#include "kvx-check/line_checks.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "text/files.h"
#include "text/numbers.h"
#include "text/strings.h"

namespace kvx::check {
namespace {

const char* const kCommandWords[] = {"ERRORS",  "FRAMES",      "START",      "STOP", "SKIP",
                                     "VAR_CHAR", "COMMAND",    "COMMAND_VAR", "JUMP_START",
                                     "ZIP",      ".BAT",       ".000",        ".NNN", ".VAR"};

bool isControlByte(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// The number tokens of a statement: which tokens a run reads as numbers.
std::vector<int> numberTokens(const Statement& s) {
  if (s.isDefinition) {
    if (s.tokens[2] == "REP") return {3, 4, 5, 6, 7};
    return {2, 3};
  }
  const std::string& first = s.tokens[1];
  if (first == "FRAMES=" || first == "START=" || first == "STOP=" || first == "SKIP=") return {2};
  return {};
}

// Whether token `n` of `s` is a 16-bit field (a frame or a count).
bool isWholeNumberToken(const Statement& s, int n) {
  if (!s.isDefinition) return true;
  if (s.tokens[2] == "REP") return n == 5 || n == 6;
  return n == 2;
}

void checkNumbers(Check& c, const Statement& s) {
  const std::string& raw = c.lines[static_cast<size_t>(s.line) - 1];
  for (int n : numberTokens(s)) {
    if (n > s.tokenCount) continue;
    const std::string& token = s.tokens[n];
    const size_t column = s.columns[static_cast<size_t>(n) - 1];
    const std::string written = raw.substr(column - 1, token.size());
    size_t used = 0;
    const Result<double> parsed = parseNumber(token, &used);
    const bool whole = isWholeNumberToken(s, n);
    if (!parsed.ok()) {
      addAtColumn(c, s.line, column, Severity::warning,
                  "the number \"" + visible(written) +
                      "\" cannot be read: the run ignores it and keeps the value it had before");
      continue;
    }
    std::string reads;
    if (whole) {
      const Result<int16_t> frame = roundToInt16(parsed.value());
      if (!frame.ok()) {
        addAtColumn(c, s.line, column, Severity::warning,
                    "the number \"" + visible(written) +
                        "\" does not fit -32768 to 32767: the run ignores it and keeps the "
                        "value it had before");
        continue;
      }
      reads = formatInteger(frame.value());
    } else {
      const Result<float> value = roundToSingle(parsed.value());
      if (!value.ok()) {
        addAtColumn(c, s.line, column, Severity::warning,
                    "the number \"" + visible(written) +
                        "\" is too large for a value: the run ignores it and keeps the value it "
                        "had before");
        continue;
      }
      reads = formatSingle(value.value());
    }
    if (used == 0) {
      addAtColumn(c, s.line, column, Severity::warning,
                  "\"" + visible(written) + "\" is not a number: it reads as 0");
    } else if (used < token.size()) {
      addAtColumn(c, s.line, column + used, Severity::warning,
                  "the number \"" + visible(written) + "\" reads as " + reads +
                      ": the characters \"" + visible(written.substr(used)) +
                      "\" after it are ignored");
    }
  }
}

std::string byteName(char c) {
  if (c == '\t') return "a tab (code 9)";
  char text[32];
  std::snprintf(text, sizeof text, "a control byte (code %d)", static_cast<unsigned char>(c));
  return text;
}

void checkControlBytes(Check& c, const Statement& s) {
  const std::string& raw = c.lines[static_cast<size_t>(s.line) - 1];
  const size_t at = static_cast<size_t>(
      std::find_if(raw.begin(), raw.end(), isControlByte) - raw.begin());
  if (at == raw.size()) return;
  // The blank-separated word that holds the byte.
  size_t from = raw.rfind(kBlank, at);
  from = from == std::string::npos ? 0 : from + 1;
  size_t to = raw.find(kBlank, at);
  if (to == std::string::npos) to = raw.size();
  const std::string word = visible(std::string_view(raw).substr(from, to - from));
  const std::string what = byteName(raw[at]);
  std::string message;
  if (at + 1 == s.columns[0] || at < s.columns[0]) {
    message = what + " before the first word is not a blank and is not trimmed: the line "
                     "begins with the word \"" + word + "\", which is neither a command nor a "
                     "variable";
  } else if (!s.isDefinition && s.tokens[1] == "COMMAND=") {
    message = what + " is not a blank: it goes into the render command as it stands";
  } else {
    message = what + " is not a blank: it does not separate words and stays part of \"" +
              word + "\"";
  }
  addAtColumn(c, s.line, at + 1, Severity::warning, message);
}

}  // namespace

std::string visible(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    if (ch == '\t') {
      out += "\\t";
    } else if (isControlByte(ch)) {
      char text[8];
      std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned char>(ch));
      out += text;
    } else {
      out += ch;
    }
  }
  return out;
}

Result<std::string> dosForm(const std::string& name) {
  std::string_view rest = name;
  if (rest.size() >= 2 && rest[1] == ':') rest.remove_prefix(2);
  std::string shortened = name.substr(0, name.size() - rest.size());
  size_t from = 0;
  while (from <= rest.size()) {
    size_t to = rest.find_first_of("\\/", from);
    if (to == std::string_view::npos) to = rest.size();
    const std::string_view part = rest.substr(from, to - from);
    if (!part.empty()) {
      const Result<std::string> brought = shortenPart(part);
      if (!brought.ok()) return brought.fault();
      shortened += brought.value();
    }
    if (to < rest.size()) shortened += rest[to];
    from = to + 1;
  }
  return shortened;
}

void addAtColumn(Check& c, int line, size_t column, Severity severity, std::string message) {
  const std::string& text = c.lines[static_cast<size_t>(line) - 1];
  c.findings.push_back({c.fileName, line, static_cast<int>(column), severity, std::move(message),
                        text, ""});
}

void addAt(Check& c, const Statement& s, int token, Severity severity, std::string message) {
  size_t column;
  if (token >= 1 && token <= s.tokenCount) {
    column = s.columns[static_cast<size_t>(token) - 1];
  } else {
    const std::string& raw = c.lines[static_cast<size_t>(s.line) - 1];
    const size_t last = raw.find_last_not_of(kBlank);
    column = last == std::string::npos ? 1 : last + 2;
  }
  addAtColumn(c, s.line, column, severity, std::move(message));
}

int editDistance(std::string_view a, std::string_view b) {
  // Optimal string alignment: Levenshtein with neighbour exchanges.
  const size_t n = a.size();
  const size_t m = b.size();
  std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1, 0));
  for (size_t i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m; ++j) {
      const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[n][m];
}

std::string commandHint(std::string_view firstToken) {
  std::string word(firstToken.substr(0, firstToken.empty() ? 0 : firstToken.size() - 1));
  // Control bytes around a command word are the likeliest mistake of all.
  word.erase(std::remove_if(word.begin(), word.end(), isControlByte), word.end());
  const char* best = nullptr;
  int bestDistance = 3;
  for (const char* known : kCommandWords) {
    const int d = editDistance(word, known);
    if (d < bestDistance && d < static_cast<int>(std::string_view(known).size())) {
      best = known;
      bestDistance = d;
    }
  }
  if (best == nullptr) return "";
  return std::string(" (did you mean ") + best + "=?)";
}

void checkLine(Check& c, const Statement& s) {
  checkNumbers(c, s);
  checkControlBytes(c, s);
}

const Statement* lastCommand(const Check& c, std::string_view word) {
  const std::string first = std::string(word) + "=";
  const Statement* found = nullptr;
  for (const Statement& s : c.statements) {
    if (!s.isDefinition && s.tokens[1] == first) found = &s;
  }
  return found;
}

void reportFrameRange(Check& c, const std::string& message) {
  const RunSettings& r = c.settings;
  const Statement* start = lastCommand(c, "START");
  const Statement* stop = lastCommand(c, "STOP");
  const Statement* frames = lastCommand(c, "FRAMES");
  const std::string startText = formatInteger(r.startFrame);
  const std::string stopText = formatInteger(r.stopFrame);
  const std::string framesText = formatInteger(r.frames);

  std::string why;
  const Statement* at = nullptr;
  if (message == "ERROR: Start frame follows stop frame.") {
    if (frames == nullptr && stop == nullptr) {
      why = "no FRAMES= is given, so there are no frames";
      at = start;
    } else {
      why = "the start frame is " + startText + " and the stop frame " + stopText +
            (stop == nullptr ? ", the number of frames set by FRAMES=" : "");
      at = start != nullptr ? start : stop != nullptr ? stop : frames;
    }
  } else if (message == "ERROR: Start frame is out of range.") {
    why = "the start frame is " + startText + " but FRAMES= gives only " + framesText;
    at = start;
  } else {
    why = "the stop frame is " + stopText + " but FRAMES= gives only " + framesText;
    at = stop;
  }
  std::string text = message + " (" + why + ")";
  if (at == nullptr) {
    c.findings.push_back({c.fileName, 0, 0, Severity::error, text, "", ""});
  } else {
    addAt(c, *at, 2, Severity::error, text);
  }
  c.findings.back().runMessage = message;
}

}  // namespace kvx::check
