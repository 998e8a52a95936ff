// kvx-check: reads a control file exactly as a run does and finds what the
// run would take in silence.
//
// The pipeline: the model is read (control_file.h), every statement checked
// as it is read (the run's own diagnostics placed at what they are about,
// then the line's numbers and bytes), then the frame range, then the checks
// of the whole run (run_checks.h), and last the findings are put in order.
#pragma once

#include <string>

#include "kvx-check/control_file.h"
#include "kvx-check/finding.h"
#include "kvx-check/finding_cap.h"

namespace kvx::check {

// The control file and what was found in it.
struct Check : ControlFile {
  Findings findings;
  LeftOuts leftOut;  // beyond the findings shown of each code and file
};

// Checks the control file named by `argument` (as the command tail of a run
// would name it), in the current folder, as a run started there would read
// it. Findings are in line order, the run's own diagnostics first on each
// line; those of the control file without a line follow, then those of the
// other files as they were found.
// With `text`, the control file's lines are read from it in place of the
// file's bytes (an editor's text of the file); everything else is read
// from disk.
// At most `shown` findings of each code and file are kept (0: all of them),
// the rest counted in `leftOut`.
Check checkControlFile(const std::string& argument, const std::string* text = nullptr,
                       size_t shown = kShownPerCode);

}  // namespace kvx::check
