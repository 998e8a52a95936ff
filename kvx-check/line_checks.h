// The checks of one control-file statement as it is read: numbers with
// characters that the number reader ignores or that the run cannot read,
// and tabs and other control bytes that a run takes for ordinary
// characters.
#pragma once

#include "kvx-check/finding.h"

namespace kvx::check {

void checkStatementLine(Findings& findings, const ControlFile& c, const ControlStatement& s);

}  // namespace kvx::check
