// Prints a SARIF report that holds a finding of every code of kvx-check, in
// each form a finding takes (with a column and a range, at a line alone,
// without a line, with a repair, in a template, under an absolute path and
// a name that is not UTF-8), for the SARIF validator of the CI to read
// (.ci/stages/27-sarif.sh). The report is made by the program's own code.
#include <cstdio>
#include <string>
#include <vector>

#include "kvx-check/report.h"

int main() {
  using namespace kvx::check;
  Check c;
  c.fileName = "sub/ANIM.KVX";
  c.opened = true;
  int64_t line = 1;
  for (const CodeInfo& info : allCodes()) {
    Finding f;
    f.code = info.code;
    f.severity = info.severity;
    f.message = std::string(info.summary);
    switch (line % 5) {
      case 0:  // a whole-file finding
        f.file = c.fileName;
        break;
      case 1:  // a word of a line, with its repair
        f.file = c.fileName;
        f.line = line;
        f.column = 1;
        f.length = 5;
        f.text = "FRAMS=3";
        f.fix = Replacement{1, 5, "FRAMES"};
        break;
      case 2:  // a line alone
        f.file = c.fileName;
        f.line = line;
        f.text = "!X 1 0";
        break;
      case 3:  // the template, by an absolute path
        f.file = "/tmp/anim folder/ANIM.000";
        f.line = 2;
        f.column = 4;
        f.length = 2;
        f.text = "!X !Q";
        break;
      case 4:  // a name that is not UTF-8
        f.file = "caf\xE9/T.000";
        f.line = 1;
        f.column = 1;
        f.length = 1;
        f.text = "\x90!X";
        break;
    }
    c.findings.push_back(f);
    ++line;
  }
  std::vector<Check> checks;
  checks.push_back(std::move(c));
  ReportStyle style;
  style.format = Format::sarif;
  const std::string out = report(checks, style);
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0
             ? 0
             : 1;
}
