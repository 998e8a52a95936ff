// The checks of what the render command and ZIP=ON need from the host: a
// command whose case matters to its program (kvx stores COMMAND= upper
// case, which a case-sensitive program reads otherwise) where kvx-run will
// not restore the case typed, and ZIP=ON without the archiver, looked for
// as kvx and kvx-run look for it.
#pragma once

#include "kvx-check/finding.h"

namespace kvx::check {

void checkCommandCase(Findings& findings, const ControlFile& c);
void checkArchiver(Findings& findings, const ControlFile& c);

}  // namespace kvx::check
