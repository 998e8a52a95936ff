// The safe repairs of a check, made in its control file.
//
// A repair replaces bytes of one line of the control file (a misspelt
// command word, the letter O written for a zero). They are made in place:
// the new file is written whole beside the old one, with its permission
// bits, and renamed over it, so its line ends and everything but the
// repaired bytes stay as they were. Nothing is repaired when the file is no
// longer what the check read. The template's repairs are given in the JSON
// and SARIF reports only.
#pragma once

#include "kvx-check/check.h"

namespace kvx::check {

enum class FixOutcome {
  done,     // repaired (or nothing to repair), told on standard error
  refused,  // the file changed since the check read it, or cannot be read
  failed,   // it could not be written; the old file is as it was
};

// Makes the repairs of `c`'s control-file findings in the control file.
FixOutcome applyRepairs(const Check& c);

// Writes the repairs as a unified diff on standard output, and changes
// nothing. Its lines are those that patch counts, cut at LF (a file whose
// lines end in CR alone is one such line), so that patch applies it
// whatever line ends the file has. On a terminal the lines' bytes show as
// the console shows them.
FixOutcome showRepairs(const Check& c);

// Whether findings that count for the exit status (errors, and warnings
// with `werror`) are left once the repairs are made: those without a
// repair of the control file.
bool findingsRemain(const Check& c, bool werror);

}  // namespace kvx::check
