#include "kvx-check/report.h"

#include <cstdio>
#include <map>

#include "kvx-check/help_link.h"
#include "kvx-check/remedies.h"
#include "kvx-check/shown.h"
#include "text/strings.h"
#include "text/whole_file.h"
#include "text/console.h"
#include "text/version.h"

namespace kvx::check {
namespace {

// The severity's word, which is also its SARIF level.
const char* severityName(Severity s) {
  switch (s) {
    case Severity::note:
      return "note";
    case Severity::warning:
      return "warning";
    case Severity::error:
      return "error";
  }
  // Reached only by a value outside the enumeration, which then counts as the gravest.
  return "error";
}

// The colours of a compiler's diagnostics.
const char* severityColour(Severity s) {
  switch (s) {
    case Severity::note:
      return "\033[01;36m\033[K";
    case Severity::warning:
      return "\033[01;35m\033[K";
    case Severity::error:
      return "\033[01;31m\033[K";
  }
  return "";
}
constexpr const char* kBoldColour = "\033[01m\033[K";
constexpr const char* kCaretColour = "\033[01;32m\033[K";
constexpr const char* kNoColour = "\033[m\033[K";

std::string plural(int64_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// A line of a run's file as the report shows it: its code page 437 bytes
// as the console shows them on `kind`, tabs kept so that a caret line with
// the same tabs lines up.
std::string shownLine(std::string_view bytes, TerminalKind kind = TerminalKind::utf8) {
  std::string out;
  // The text between tabs is converted piece by piece and the tabs are added back by hand, so
  // appendAsItem is never handed one. An empty line still goes through once and gives an empty
  // result.
  size_t from = 0;
  for (;;) {
    const size_t tab = bytes.find('\t', from);
    const size_t end = tab == std::string_view::npos ? bytes.size() : tab;
    appendAsItem(out, bytes.substr(from, end - from), kind);
    if (tab == std::string_view::npos) break;
    out += '\t';
    from = tab + 1;
  }
  return out;
}

// Bytes from 0x80 up are copied unchanged, so the text must already be UTF-8; callers pass names
// and lines through shownName or shownLine first.
void appendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  for (char ch : utf8) {
    const unsigned char b = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\t') {
      out += "\\t";
    } else if (b < 0x20 || b == 0x7F) {
      // The escape takes six characters and a closing zero, which fits.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
      out += escaped;
    } else {
      out += ch;
    }
  }
  out += '"';
}

void appendNumberOrNull(std::string& out, int64_t n) {
  // Lines and columns count from 1, so 0 stands for a place that is not known and becomes null.
  out += n > 0 ? std::to_string(n) : std::string("null");
}

int64_t endColumnOf(const Finding& f) {
  // A finding at column 5 with length 3 ends at 8, one past its last character. Without a column
  // there is no end either.
  return f.column > 0 ? f.column + static_cast<int64_t>(f.length) : 0;
}

int64_t displayColumnOf(const Finding& f, int64_t column) {
  // A missing column stays 0 and so becomes null in JSON; displayColumn would turn it into 1.
  if (column <= 0) return 0;
  return static_cast<int64_t>(displayColumn(f.text, static_cast<size_t>(column)));
}

// The findings line: "FILE:LINE:COL: severity: message [KVX101]".
void appendHeadLine(std::string& out, const Finding& f, bool colour, TerminalKind kind) {
  if (colour) out += kBoldColour;
  out += shownName(f.file, kind);
  // A finding about the whole file has neither number, and its line then begins "FILE: severity:".
  if (f.line > 0) out += ":" + std::to_string(f.line);
  if (f.column > 0) out += ":" + std::to_string(f.column);
  out += ":";
  if (colour) out += kNoColour;
  out += " ";
  if (colour) out += severityColour(f.severity);
  out += severityName(f.severity);
  out += ":";
  if (colour) out += kNoColour;
  out += " " + shownLine(shownMessage(f), kind) + " [";
  if (colour) out += severityColour(f.severity);
  out += codeName(f.code);
  if (colour) out += kNoColour;
  out += "]\n";
}

void appendQuotedLine(std::string& out, const Finding& f, bool colour, TerminalKind kind) {
  // Without a column there is nothing to point at, so the line is not quoted either.
  if (f.column <= 0) return;
  out += shownLine(f.text, kind);
  out += '\n';
  if (colour) out += kCaretColour;
  // The filler is one character for each byte before the column, with tabs repeated so that the
  // terminal moves both lines alike. Column 5 with length 3 gives four fillers and then "^~~"; a
  // length of 0 still gives the caret.
  for (int64_t i = 0; i + 1 < f.column; ++i) {
    const size_t at = static_cast<size_t>(i);
    out += at < f.text.size() && f.text[at] == '\t' ? '\t' : ' ';
  }
  out += '^';
  for (size_t i = 1; i < f.length; ++i) out += '~';
  if (colour) out += kNoColour;
  out += '\n';
}

std::string textOrGccReport(std::span<const Check> checks, const ReportStyle& style) {
  std::string out;
  for (const Check& c : checks) {
    for (const Finding& f : c.findings) {
      appendHeadLine(out, f, style.colour, style.terminal);
      if (style.format == Format::text) appendQuotedLine(out, f, style.colour, style.terminal);
    }
    const int64_t errors = countOf(c, Severity::error);
    const int64_t warnings = countOf(c, Severity::warning);
    const bool counted = style.format == Format::text && errors + warnings > 0;
    if (counted || style.verbose) {
      out += shownName(c.fileName, style.terminal) + ": ";
      out += c.findings.empty() ? std::string("no findings")
                                : plural(errors, "error") + ", " + plural(warnings, "warning");
      out += "\n";
    }
  }
  return out;
}

void appendJsonFinding(std::string& out, const Finding& f) {
  out += "{\"file\":";
  appendJsonString(out, shownName(f.file));
  out += ",\"uri\":";
  appendJsonString(out, uriOf(f.file));
  out += ",\"line\":";
  appendNumberOrNull(out, f.line);
  out += ",\"column\":";
  appendNumberOrNull(out, f.column);
  out += ",\"endColumn\":";
  appendNumberOrNull(out, endColumnOf(f));
  out += ",\"displayColumn\":";
  appendNumberOrNull(out, displayColumnOf(f, f.column));
  out += ",\"endDisplayColumn\":";
  appendNumberOrNull(out, displayColumnOf(f, endColumnOf(f)));
  out += ",\"severity\":\"";
  out += severityName(f.severity);
  out += "\",\"code\":\"" + codeName(f.code) + "\",\"message\":";
  appendJsonString(out, shownLine(shownMessage(f)));
  out += ",\"runMessage\":";
  if (f.runMessage.empty()) {
    out += "null";
  } else {
    appendJsonString(out, shownLine(f.runMessage));
  }
  out += ",\"text\":";
  appendJsonString(out, shownLine(f.text));
  out += ",\"fix\":";
  if (!f.fix) {
    out += "null";
  } else {
    out += "{\"column\":" + std::to_string(f.fix->column) +
           ",\"endColumn\":" + std::to_string(f.fix->column + f.fix->length) + ",\"text\":";
    appendJsonString(out, shownLine(f.fix->text));
    out += "}";
  }
  out += "}";
}

void appendJsonCheck(std::string& out, const Check& c) {
  out += "{\"file\":";
  appendJsonString(out, shownName(c.fileName));
  out += ",\"uri\":";
  appendJsonString(out, uriOf(c.fileName));
  out += ",\"errors\":" + std::to_string(countOf(c, Severity::error));
  out += ",\"warnings\":" + std::to_string(countOf(c, Severity::warning));
  out += ",\"notes\":" + std::to_string(countOf(c, Severity::note));
  out += ",\"findings\":[";
  bool first = true;
  for (const Finding& f : c.findings) {
    out += first ? "\n" : ",\n";
    first = false;
    appendJsonFinding(out, f);
  }
  out += "]}";
}

std::string jsonReport(std::span<const Check> checks) {
  std::string out;
  // A single check is a bare object; none or several make an array, so a reader of the output has
  // to expect both shapes.
  if (checks.size() == 1) {
    appendJsonCheck(out, checks[0]);
  } else {
    out += "[";
    for (size_t i = 0; i < checks.size(); ++i) {
      out += i == 0 ? "\n" : ",\n";
      appendJsonCheck(out, checks[i]);
    }
    out += "]";
  }
  out += "\n";
  return out;
}

// A region of a finding's line; columns count characters, which for code
// page 437 text are its bytes.
void appendSarifRegion(std::string& out, int64_t line, int64_t column, int64_t endColumn) {
  out += "\"region\":{\"startLine\":" + std::to_string(line);
  // Without a column the region is the whole line. Otherwise the end is kept from falling before
  // the start.
  if (column > 0) {
    out += ",\"startColumn\":" + std::to_string(column) +
           ",\"endColumn\":" + std::to_string(endColumn > column ? endColumn : column);
  }
  out += "}";
}

// A finding's place as SARIF gives it: a relative URI from the current
// folder (uriBaseId CWD), or a file: URI for an absolute path.
void appendArtifactLocation(std::string& out, const std::string& file) {
  out += "\"artifactLocation\":{\"uri\":";
  if (!file.empty() && file.front() == '/') {
    appendJsonString(out, "file://" + uriOf(file));
    out += "}";
    return;
  }
  appendJsonString(out, uriOf(file));
  out += ",\"uriBaseId\":\"CWD\"}";
}

// FNV-1a, 64 bits: a fingerprint that depends on its bytes alone.
uint64_t fingerprintHash(std::string_view bytes, uint64_t hash = 14695981039346656037ull) {
  for (char ch : bytes) {
    hash ^= static_cast<unsigned char>(ch);
    hash *= 1099511628211ull;
  }
  return hash;
}

// The fingerprint of a finding that stays when lines are added or removed
// elsewhere: its file, its code, its line's text without blanks at either
// end (or its message, for a finding without a line), and how many
// findings with all three the same came before it.
std::string fingerprintOf(const Finding& f, std::map<uint64_t, int>& seen) {
  uint64_t hash = fingerprintHash(f.file);
  hash = fingerprintHash(codeName(f.code), hash ^ 0x1F);
  hash = fingerprintHash(f.line > 0 ? trimBlanks(f.text) : std::string_view(f.message), hash ^ 0x1F);
  const int occurrence = seen[hash]++;
  char text[40];
  std::snprintf(text, sizeof text, "%016llx:%d", static_cast<unsigned long long>(hash),
                occurrence + 1);
  return text;
}

std::string sarifReport(std::span<const Check> checks) {
  std::string out =
      "{\"$schema\":\"https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/"
      "sarif-schema-2.1.0.json\",\"version\":\"2.1.0\","
      "\"runs\":[{\"tool\":{\"driver\":{\"name\":\"kvx-check\",\"version\":\"";
  out += kVersion;
  out += "\",\"informationUri\":";
  appendJsonString(out, kHelpLink);
  out += ",\"rules\":[";
  const std::span<const CodeInfo> codes = allCodes();
  for (size_t i = 0; i < codes.size(); ++i) {
    const CodeInfo& info = codes[i];
    out += i == 0 ? "\n" : ",\n";
    out += "{\"id\":\"" + codeName(info.code) + "\",\"shortDescription\":{\"text\":";
    appendJsonString(out, info.summary);
    out += "},\"fullDescription\":{\"text\":";
    appendJsonString(out, info.explanation);
    // The help: the manual's summary, the explanation and what to do.
    std::string help = std::string(info.summary) + ".\n\n" + std::string(info.explanation);
    const std::string_view remedy = remedyOf(info.code);
    if (!remedy.empty()) help += "\n\n" + std::string(remedy);
    out += "},\"help\":{\"text\":";
    appendJsonString(out, help);
    out += "},\"defaultConfiguration\":{\"level\":\"";
    out += severityName(info.severity);
    out += "\"}}";
  }
  out += "]}},";
  // Relative URIs are relative to the folder the check ran in.
  std::string here = currentFolder();
  if (here.empty() || here.back() != '/') here += '/';
  out += "\"originalUriBaseIds\":{\"CWD\":{\"uri\":";
  appendJsonString(out, "file://" + uriOf(here));
  out += "}},\"columnKind\":\"unicodeCodePoints\",\"results\":[";
  bool first = true;
  std::map<uint64_t, int> seen;
  for (const Check& c : checks) {
    for (const Finding& f : c.findings) {
      out += first ? "\n" : ",\n";
      first = false;
      size_t ruleIndex = 0;
      while (ruleIndex + 1 < codes.size() && codes[ruleIndex].code != f.code) ++ruleIndex;
      out += "{\"ruleId\":\"" + codeName(f.code) + "\",\"ruleIndex\":" +
             std::to_string(ruleIndex) + ",\"level\":\"" + severityName(f.severity) +
             "\",\"message\":{\"text\":";
      appendJsonString(out, shownLine(shownMessage(f)));
      out += "},\"locations\":[{\"physicalLocation\":{";
      appendArtifactLocation(out, f.file);
      // A finding of the whole file stands at its first line.
      out += ",";
      appendSarifRegion(out, f.line > 0 ? f.line : 1, f.column, endColumnOf(f));
      out += "}}],\"partialFingerprints\":{\"kvxCheckFinding/v1\":\"" + fingerprintOf(f, seen) +
             "\"}";
      if (f.fix && f.line > 0) {
        const int64_t from = static_cast<int64_t>(f.fix->column);
        out += ",\"fixes\":[{\"description\":{\"text\":";
        appendJsonString(out, "replace with \"" + shownLine(f.fix->text) + "\"");
        out += "},\"artifactChanges\":[{";
        appendArtifactLocation(out, f.file);
        out += ",\"replacements\":[{\"deletedRegion\":{\"startLine\":" + std::to_string(f.line) +
               ",\"startColumn\":" + std::to_string(from) + ",\"endColumn\":" +
               std::to_string(from + static_cast<int64_t>(f.fix->length)) +
               "},\"insertedContent\":{\"text\":";
        appendJsonString(out, shownLine(f.fix->text));
        out += "}}]}]}]";
      }
      out += "}";
    }
  }
  out += "]}]}\n";
  return out;
}

}  // namespace

int64_t countOf(const Check& c, Severity severity) {
  int64_t n = 0;
  for (const Finding& f : c.findings) n += f.severity == severity ? f.standsFor : 0;
  return n;
}

std::string shownMessage(const Finding& f) {
  // The reports already print the severity, so the same word at the head of the message is
  // dropped: an error "ERROR: bad key" is shown as "bad key". A prefix that does not match the
  // severity stays, and notes are left unchanged.
  const std::string_view prefix = f.severity == Severity::error     ? "ERROR: "
                                  : f.severity == Severity::warning ? "WARNING: "
                                                                    : "";
  if (!prefix.empty() && f.message.starts_with(prefix)) return f.message.substr(prefix.size());
  return f.message;
}

std::string shownText(std::string_view bytes) { return shownLine(bytes); }

size_t displayColumn(std::string_view line, size_t column) {
  size_t shown = 0;
  for (size_t i = 0; i + 1 < column; ++i) {
    // A tab moves on to the next multiple of 8, and any other byte counts as one. In "a<tab>b"
    // column 3 is shown at 9: the letter gives 1, the tab 8, and the result is one more. Columns
    // past the end of the line count one each.
    shown = i < line.size() && line[i] == '\t' ? (shown / 8 + 1) * 8 : shown + 1;
  }
  return shown + 1;
}

std::string report(std::span<const Check> checks, const ReportStyle& style) {
  // JSON and SARIF take nothing else from the style: colour, terminal and verbosity affect only
  // the text and gcc formats.
  switch (style.format) {
    case Format::json:
      return jsonReport(checks);
    case Format::sarif:
      return sarifReport(checks);
    case Format::text:
    case Format::gcc:
      return textOrGccReport(checks, style);
  }
  return "";
}

}  // namespace kvx::check
