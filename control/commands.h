// The commands of the control file and the frame-range check.
//
// A command line is a command word, "=", and as a rule one parameter
// (token 2; COMMAND= takes the rest of the line instead). Commands are
// recognised by exact comparison in a fixed order; each checks its
// parameter and changes the run settings. Errors end the run unless
// ERRORS=OFF came before; "Command expected!" always ends it.
#pragma once

#include <span>
#include <string_view>

#include "control/diagnostics.h"
#include "control/reader.h"
#include "control/settings.h"
#include "text/fault.h"

namespace kvx {

class Console;

// What a command reads from its line.
enum class CommandParameter {
  fileName,     // token 2, a name given a default extension
  wholeNumber,  // token 2, a 16-bit number checked against its range
  onlyValue,    // token 2, which must be the one word the switch accepts
  character,    // token 2, the variable indicator
  restOfLine,   // everything after the "="
};

struct CommandWord {
  std::string_view word;  // without its "=": "FRAMES", ".BAT"
  CommandParameter parameter;
};

// Every command word, in the order the commands are recognised.
std::span<const CommandWord> commandWords();

// Applies the current line of `reader` as a command. Diagnostics are also
// recorded in `log` when one is given.
Flow applyCommand(const ReaderState& reader, RunSettings& settings, Console& console,
                  FaultStatus& faults, DiagnosticLog* log = nullptr);

// Completes the frame range (start 1 and stop `frames` when not given) and
// checks it; each failing check is a run-bound fatal error. A stop frame
// above 999 (which only ERRORS=OFF lets through) is then lowered to 999.
Flow checkFrameRange(RunSettings& settings, Console& console, DiagnosticLog* log = nullptr);

}  // namespace kvx
