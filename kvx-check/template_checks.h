// The checks of the template (the source file) against the variables:
// markers that name no variable, markers of which another variable or a
// built-in marker takes the start, and variables that neither the template
// nor the render command uses. The template is read with the run's own
// file reading, line by line as a frame file is made from it.
#pragma once

#include "kvx-check/finding.h"

namespace kvx::check {

void checkTemplate(Findings& findings, const ControlFile& c);

}  // namespace kvx::check
