#include "kvx-check/finding_cap.h"

#include <map>
#include <utility>

namespace kvx::check {
namespace {

// 1234567 as "1,234,567".
std::string grouped(int64_t n) {
  std::string digits = std::to_string(n);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

}  // namespace

void capFindings(Findings& findings, LeftOuts& leftOut, size_t shown,
                 const SilencedAtLine& silencedAtLine) {
  std::map<std::pair<std::string, Code>, size_t> kept;
  size_t to = 0;
  for (size_t from = 0; from < findings.size(); ++from) {
    Finding& f = findings[from];
    if (f.standsFor != 1 || kept[{f.file, f.code}]++ < shown) {
      if (to != from) findings[to] = std::move(f);
      ++to;
      continue;
    }
    LeftOut* l = nullptr;
    for (LeftOut& candidate : leftOut) {
      if (candidate.code == f.code && candidate.severity == f.severity && candidate.file == f.file) {
        l = &candidate;
        break;
      }
    }
    if (l == nullptr) l = &leftOut.emplace_back(LeftOut{f.file, f.code, f.severity, 0, 0});
    ++l->count;
    if (silencedAtLine(f)) ++l->silencedAtLine;
  }
  findings.resize(to);
}

Finding leftOutFinding(const LeftOut& l, int64_t n) {
  Finding f;
  f.file = l.file;
  f.code = l.code;
  f.severity = l.severity;
  f.standsFor = n;
  f.message = grouped(n) + " more " + (l.severity == Severity::error     ? "errors"
                                       : l.severity == Severity::warning ? "warnings"
                                                                         : "notes") +
              " of this code are not shown: a report shows the first " +
              std::to_string(kShownPerCode) + " of each code in a file";
  return f;
}

}  // namespace kvx::check
