// The checks of the whole run, made once the control file has been read and
// the values of every frame are known: names that look misspelt, keys the
// frame range never reaches, keyframed variables that never change, the
// template's markers, variables the template never uses, names that the
// DOS name rules shorten or refuse, a batch file the run cannot create, a
// missing source file, frame files left from another run, and a render
// command whose program is not on PATH.
#pragma once

#include "kvx-check/finding.h"

namespace kvx::check {

void checkRun(Findings& findings, const ControlFile& c);

}  // namespace kvx::check
