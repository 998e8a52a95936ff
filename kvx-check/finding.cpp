/*
 * Builds findings and appends them to the caller's list. The public functions differ in how much
 * of the place they are given (a token, a column, a line or the file alone) and pass it down to
 * one private function, which fills the record and takes the severity from the code. Each returns
 * a reference to the new finding, so that the caller can still set its length or repair; use it
 * before the next finding is added, since the vector may then move its elements.
 */
#include "kvx-check/finding.h"

#include "text/strings.h"

namespace kvx::check {
namespace {

Finding& add(Findings& findings, std::string file, int64_t line, size_t column, Code code,
             std::string message, std::string text) {
  Finding& f = findings.emplace_back();
  f.file = std::move(file);
  f.line = line;
  f.column = static_cast<int64_t>(column);
  f.code = code;
  f.severity = infoOf(code).severity;
  f.message = std::move(message);
  f.text = std::move(text);
  return f;
}

}  // namespace

Finding& addAtColumn(Findings& findings, const ControlFile& c, const ControlStatement& s,
                     size_t column, Code code, std::string message) {
  return add(findings, c.fileName, s.line, column, code, std::move(message), s.text);
}

Finding& addAt(Findings& findings, const ControlFile& c, const ControlStatement& s, int token,
               Code code, std::string message) {
  if (token >= 1 && token <= s.tokenCount && token <= TokenList::kSlots) {
    const size_t column = s.columns[static_cast<size_t>(token) - 1];
    Finding& f = addAtColumn(findings, c, s, column, code, std::move(message));
    // The token as the line spells it: upper-casing keeps every length.
    f.length = s.tokens[token].size();
    return f;
  }
  // The 1-based column just after the last byte that is not a blank: in "STOP=  " that byte has
  // index 4, so the column is 6. A line without such a byte gives column 1.
  const size_t last = s.text.find_last_not_of(kBlank);
  const size_t column = last == std::string::npos ? 1 : last + 2;
  return addAtColumn(findings, c, s, column, code, std::move(message));
}

Finding& addAtLine(Findings& findings, const ControlFile& c, int64_t line, Code code,
                   std::string message) {
  return add(findings, c.fileName, line, 0, code, std::move(message), "");
}

Finding& addToFile(Findings& findings, const ControlFile& c, Code code, std::string message) {
  return add(findings, c.fileName, 0, 0, code, std::move(message), "");
}

Finding& addToOtherFile(Findings& findings, const std::string& file, int64_t line,
                        size_t column, Code code, std::string message, std::string text) {
  return add(findings, file, line, column, code, std::move(message), std::move(text));
}

Finding& addAtOrToFile(Findings& findings, const ControlFile& c, const ControlStatement* s,
                       int token, Code code, std::string message) {
  if (s != nullptr) return addAt(findings, c, *s, token, code, std::move(message));
  return addToFile(findings, c, code, std::move(message));
}

}  // namespace kvx::check
