// The variable file may name none of the run's inputs.
//
// The batch file copies (or renames) every frame file onto the variable
// file, so a variable file that is the control file, the source file, the
// batch file itself, one of the run's frame files or, with ZIP=ON, the
// archive would be overwritten (or deleted) when the batch file runs.
// Names are compared by what they resolve to, and an existing file also by
// its identity on disk, so another spelling, a path through other folders
// or a link is caught as well.
#pragma once

#include "control/settings.h"
#include "output/output_state.h"

namespace kvx {

// True when `settings.variableFileName` names one of the run's inputs. A
// variable file name that resolves to no file (a name the naming rules
// refuse, a device) names none.
bool variableFileNamesAnInput(const RunSettings& settings, OutputState& out);

}  // namespace kvx
