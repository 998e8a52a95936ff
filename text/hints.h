// Hints: where a run fails for a cause that its console message cannot
// say (a name the DOS rules refuse or shorten, an archiver that is not
// found), one line on standard error, "kvx: hint: " and what the rules
// made of the name or where the program was looked for. The console
// stream never gets them, so the console's bytes stay as they are; -q
// keeps them, --no-hints leaves them out.
#pragma once

#include <string>
#include <string_view>

#include "text/fault.h"

namespace kvx {

struct Hints {
  bool shown = true;
};

void giveHint(const Hints& hints, std::string_view text);

// The hint for a control file named `controlFileName` that could not be
// opened with `fault`: what the name rules made of its name, when they
// are the cause (a name too long before its point, a device's name, an
// extension cut to 3 characters); empty otherwise.
std::string controlFileHint(const std::string& controlFileName, Fault fault);

// The hint for an archiver (pkzip) that the command interpreter did not
// find: where it was looked for.
std::string archiverNotFoundHint();

}  // namespace kvx
