#include "kvx-check/report.h"

#include <cstdio>

namespace kvx::check {
namespace {

const char* severityName(Severity s) {
  switch (s) {
    case Severity::note:
      return "note";
    case Severity::warning:
      return "warning";
    case Severity::error:
      return "error";
  }
  return "error";
}

std::string plural(int n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

void appendJsonString(std::string& out, const std::string& text) {
  out += '"';
  for (char ch : text) {
    const unsigned char b = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (b < 0x20 || b == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
      out += escaped;
    } else if (b >= 0x80) {
      // U+0080..U+00FF in UTF-8.
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    } else {
      out += ch;
    }
  }
  out += '"';
}

}  // namespace

int countOf(const Check& c, Severity severity) {
  int n = 0;
  for (const Finding& f : c.findings) n += f.severity == severity ? 1 : 0;
  return n;
}

std::string textReport(const Check& c) {
  std::string out;
  for (const Finding& f : c.findings) {
    out += f.file;
    if (f.line > 0) out += ":" + std::to_string(f.line);
    if (f.column > 0) out += ":" + std::to_string(f.column);
    out += ": ";
    out += severityName(f.severity);
    out += ": " + f.message + "\n";
    if (f.column > 0) {
      // Control bytes other than tabs would move or break the line on a
      // terminal; each shows as one "?" so that the caret stays in place.
      for (char ch : f.text) {
        const unsigned char b = static_cast<unsigned char>(ch);
        out += (b < 0x20 && ch != '\t') || b == 0x7F ? '?' : ch;
      }
      out += '\n';
      for (int i = 0; i + 1 < f.column; ++i) {
        const size_t at = static_cast<size_t>(i);
        out += at < f.text.size() && f.text[at] == '\t' ? '\t' : ' ';
      }
      out += "^\n";
    }
  }
  const int errors = countOf(c, Severity::error);
  const int warnings = countOf(c, Severity::warning);
  if (errors + warnings > 0) {
    out += c.fileName + ": " + plural(errors, "error") + ", " + plural(warnings, "warning") + "\n";
  }
  return out;
}

std::string jsonReport(const Check& c) {
  std::string out = "{\"file\":";
  appendJsonString(out, c.fileName);
  out += ",\"errors\":" + std::to_string(countOf(c, Severity::error));
  out += ",\"warnings\":" + std::to_string(countOf(c, Severity::warning));
  out += ",\"findings\":[";
  bool first = true;
  for (const Finding& f : c.findings) {
    out += first ? "\n" : ",\n";
    first = false;
    out += "{\"file\":";
    appendJsonString(out, f.file);
    out += ",\"line\":" + (f.line > 0 ? std::to_string(f.line) : std::string("null"));
    out += ",\"column\":" + (f.column > 0 ? std::to_string(f.column) : std::string("null"));
    out += ",\"severity\":\"";
    out += severityName(f.severity);
    out += "\",\"message\":";
    appendJsonString(out, f.message);
    out += ",\"text\":";
    appendJsonString(out, f.text);
    out += "}";
  }
  out += "]}\n";
  return out;
}

}  // namespace kvx::check
