// The run's files as the run will open them, in the run's order: the
// variable file and the batch file before the frame loop, then at every
// rendered frame the source file, the frame file and, with ZIP=ON, the
// archiver's command. Each open goes through the run's own steps
// (FileTable::mayOpen) in a file table that keeps what the run's keeps (the
// control file, the source file, the open batch and source files), so the
// first open that would fail is told with the run's own message and what
// makes it fail. Nothing is created, renamed or written. Also: a batch file
// older than the control file or the template, which kvx-run refuses to
// render.
#pragma once

#include "kvx-check/finding.h"

namespace kvx::check {

void checkRunFiles(Findings& findings, const ControlFile& c);

// A batch file older than the control file or the source file.
void checkBatchAge(Findings& findings, const ControlFile& c);

}  // namespace kvx::check
