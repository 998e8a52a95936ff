// Running one command line through the command interpreter.
//
// With COMSPEC set, that program is started with the two arguments "/C" and
// the command text; without it, on this host, /bin/sh -c runs the text. The
// console is flushed first so that the command's own output follows what
// the run printed.
#pragma once

#include <string_view>

#include "text/fault.h"

namespace kvx {

class Console;

// Longest command text the interpreter takes.
constexpr size_t kMaxCommandText = 124;

// The interpreter's exit status. Faults: "Illegal function call" for a text
// over 124 bytes or an interpreter that cannot be started.
Result<int> runCommand(std::string_view commandText, Console& console);

// True when a command interpreter named by COMSPEC is in use (it has no
// quoting that the run can rely on).
bool interpreterFromEnvironment();

}  // namespace kvx
