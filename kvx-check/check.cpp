#include "kvx-check/check.h"

#include <algorithm>
#include <cstdint>

#include "kvx-check/line_checks.h"
#include "kvx-check/run_checks.h"
#include "kvx-check/run_messages.h"
#include "kvx-check/selection.h"

namespace kvx::check {
namespace {

// Control-file findings in line order (those without a line after them),
// then the other files' findings as they were found.
void putInOrder(Check& c) {
  std::stable_sort(c.findings.begin(), c.findings.end(), [&](const Finding& a, const Finding& b) {
    const bool aControl = a.file == c.fileName;
    const bool bControl = b.file == c.fileName;
    if (aControl != bControl) return aControl;
    if (!aControl) return false;
    const int64_t aLine = a.line == 0 ? INT64_MAX : a.line;
    const int64_t bLine = b.line == 0 ? INT64_MAX : b.line;
    return aLine < bLine;
  });
}

// Whether a comment of `c` silences a finding at its own line.
SilencedAtLine silencedAtLineOf(const ControlFile& c) {
  return [&c](const Finding& f) { return silencedAtItsLine(c, f); };
}

}  // namespace

Check checkControlFile(const std::string& argument, const std::string* text, size_t shown) {
  Check c;
  // Each statement as it is read: the run's messages of the line, then the
  // line's own checks. The findings are capped whenever they have doubled:
  // those of the lines read come in line order, so none left out could be
  // among the first of its code once the findings are in order.
  Findings& findings = c.findings;
  size_t capAt = 4096;
  static_cast<ControlFile&>(c) = readControlFile(argument, [&](const StatementRead& read) {
    addLineMessages(findings, read.file, read);
    checkStatementLine(findings, read.file, read.statement);
    if (shown > 0 && findings.size() >= capAt) {
      capFindings(findings, c.leftOut, shown, silencedAtLineOf(read.file));
      capAt = std::max<size_t>(4096, 2 * findings.size());
    }
  }, text);
  if (!c.opened) {
    addOpenFailure(c.findings, c);
    return c;
  }
  addFrameRangeMessages(c.findings, c);
  checkRun(c.findings, c);
  putInOrder(c);
  if (shown > 0) capFindings(c.findings, c.leftOut, shown, silencedAtLineOf(c));
  return c;
}

}  // namespace kvx::check
