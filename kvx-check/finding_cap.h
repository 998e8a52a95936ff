// At most kShownPerCode findings of each code in each file, so that the
// check's memory stays bounded whatever the number of findings (a million
// repeated keys), as compilers cap their errors.
//
// The first findings of each file and code in report order are kept; the
// rest are counted, by severity, with how many of them a suppression
// comment silences at their line, so that the selection can still say how
// many of them it reports. A report then shows one finding for them, of
// the same code, without a line, that stands for them all in the counts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kvx-check/finding.h"

namespace kvx::check {

constexpr size_t kShownPerCode = 100;

struct LeftOut {
  std::string file;
  Code code = Code::runStopsHere;
  Severity severity = Severity::note;
  int64_t count = 0;
  int64_t silencedAtLine = 0;  // of `count`, silenced by a comment at their line
};
using LeftOuts = std::vector<LeftOut>;

// Whether a comment silences a finding at its own line.
using SilencedAtLine = std::function<bool(const Finding&)>;

// Keeps the first `shown` findings of each file and code of `findings`, in
// their order, and counts the others into `leftOut`.
void capFindings(Findings& findings, LeftOuts& leftOut, size_t shown,
                 const SilencedAtLine& silencedAtLine);

// The finding that stands for `n` findings of `l` that a report leaves out.
Finding leftOutFinding(const LeftOut& l, int64_t n);

}  // namespace kvx::check
