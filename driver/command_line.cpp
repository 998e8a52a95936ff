#include "driver/command_line.h"

#include <string_view>

namespace kvx {
namespace {

struct LongOption {
  std::string_view name;
  CommandLine::Action action;  // run: an option of the run (quiet, no-hints)
};

constexpr LongOption kLongOptions[] = {
    {"help", CommandLine::Action::help},
    {"version", CommandLine::Action::version},
    {"quiet", CommandLine::Action::run},
    {"no-hints", CommandLine::Action::run},
};

CommandLine usageError(std::string error) {
  CommandLine line;
  line.action = CommandLine::Action::usageError;
  line.error = std::move(error);
  return line;
}

}  // namespace

const char kHelpText[] =
    "Usage: kvx [OPTION]... CONTROLFILE\n"
    "Write the frame files and the batch file of the animation that CONTROLFILE\n"
    "describes: a frame file for every rendered frame (the template with its\n"
    "markers replaced by the frame's values) and a batch file that renders them.\n"
    "\n"
    "  -q, --quiet    write neither the banner nor the progress; messages stay\n"
    "      --no-hints  leave out the hints on standard error (\"kvx: hint: ...\")\n"
    "                 that say why a DOS name rule or a missing archiver failed\n"
    "      --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "CONTROLFILE is the control file; \".KVX\" is added when its own name holds no\n"
    "\".\", and the run's other files are named after it, beside it. Options come\n"
    "before it; a name that begins with \"-\" is given as ./-name. Without\n"
    "CONTROLFILE kvx shows its banner and usage text.\n"
    "Exit status: 0 for a complete run or the usage text, 1 when the run ended on\n"
    "an error, 2 for a usage error, 128+N when signal N interrupted the run.\n"
    "The control file's commands and variables: man kvx.\n";

CommandLine readCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  int first = 1;
  for (; first < argc; ++first) {
    const std::string_view arg = argv[first];
    if (arg == "--") {
      ++first;
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') break;
    if (arg[1] != '-') {
      for (char c : arg.substr(1)) {
        if (c != 'q') return usageError("invalid option -- '" + std::string(1, c) + "'");
        line.quiet = true;
      }
      continue;
    }
    const std::string_view body = arg.substr(2);
    const std::string_view name = body.substr(0, body.find('='));
    const LongOption* found = nullptr;
    for (const LongOption& option : kLongOptions) {
      if (!option.name.starts_with(name)) continue;
      // An exact name wins over the longer names it begins.
      if (found != nullptr && option.name != name && found->name != name) {
        return usageError("option '" + std::string(arg) + "' is ambiguous");
      }
      if (found == nullptr || option.name == name) found = &option;
    }
    if (found == nullptr || name.empty())
      return usageError("unrecognized option '" + std::string(arg) + "'");
    if (name.size() != body.size()) {
      return usageError("option '--" + std::string(found->name) + "' doesn't allow an argument");
    }
    if (found->action != CommandLine::Action::run) {
      line.action = found->action;
      return line;
    }
    if (found->name == "no-hints") {
      line.hints = false;
    } else {
      line.quiet = true;
    }
  }
  for (int i = first; i < argc; ++i) {
    if (i > first) line.tail += ' ';
    line.tail += argv[i];
  }
  return line;
}

}  // namespace kvx
