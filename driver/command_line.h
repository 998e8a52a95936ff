// kvx's command line: leading options, then the control file's name.
//
// Options come before the name: --help, --version and -q/--quiet (short
// options may be grouped, and long ones shortened while they stay
// unambiguous, as GNU tools take them); "--" ends them. The first argument
// that is not an option ("-" alone is none) begins the command tail: it
// and every argument after it, joined with single blanks, are read as the
// control file's name as they always were, options or not. A name that
// begins with "-" is given as ./-name.
#pragma once

#include <string>

namespace kvx {

struct CommandLine {
  enum class Action { run, help, version, usageError };
  Action action = Action::run;
  bool quiet = false;  // -q: neither the banner nor the progress
  bool hints = true;   // --no-hints: no "kvx: hint:" lines on standard error
  std::string tail;  // with run: the command tail
  std::string error;  // with usageError: what is wrong, for "kvx: ..."
};

CommandLine readCommandLine(int argc, const char* const* argv);

// The --help text, in the GNU form.
extern const char kHelpText[];

}  // namespace kvx
