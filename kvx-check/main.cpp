// kvx-check: finds the mistakes a KVX run would take in silence, and shows
// every variable's values before a long render.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kvx-check/check.h"
#include "kvx-check/fix.h"
#ifdef KVX_HAVE_LANGUAGE_SERVER
#include "kvx-check/lsp/server.h"
#endif
#include "kvx-check/outputs.h"
#include "kvx-check/plot.h"
#include "kvx-check/report.h"
#include "kvx-check/selection.h"
#include "kvx-check/table.h"
#include "text/console.h"
#include "text/environment.h"
#include "text/version.h"

namespace {

using namespace kvx::check;

const char kUsage[] =
    "Usage: kvx-check [OPTION]... CONTROLFILE...\n"
    "  or:  kvx-check --lsp [--severity=LEVEL] [--disable=CODES] [--enable=CODES]\n"
    "Check KVX control files and their templates without writing any of the run's files.\n"
    "\n"
    "  -f, --format=FORMAT    report as text (the default), gcc, json or sarif\n"
    "      --severity=LEVEL   report findings of LEVEL and above: error, warning or\n"
    "                         note (the default)\n"
    "      --disable=CODES    do not report these codes (KVX101,KVX102)\n"
    "      --enable=CODES     report these codes wherever they are disabled\n"
    "      --werror           count warnings as errors for the exit status\n"
    "      --color[=WHEN]     colour the text report: auto (the default), always or\n"
    "                         never\n"
    "      --explain=CODE     print what a code means and exit\n"
    "      --fix              apply the safe repairs to the control file in place\n"
    "      --dry-run          with --fix: print the repairs as a unified diff instead\n"
    "      --table=FILE       write every frame's values as CSV to FILE (- for standard\n"
    "                         output; the report then goes to standard error)\n"
    "      --plot=FILE.svg    draw every variable's values over the frames as SVG (-\n"
    "                         for standard output, as --table)\n"
    "  -v, --verbose          also name each file that has no findings\n"
    "      --lsp              serve an editor as a language server on standard input\n"
    "                         and output (no CONTROLFILE; --severity, --disable and\n"
    "                         --enable choose the findings)\n"
    "      --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "CONTROLFILE is named as for kvx: \".KVX\" is added when its own name holds no\n"
    "\".\", and the run's other files are looked up from the current folder; - reads\n"
    "a control file from standard input. A comment line \"/ kvx-check: disable=CODE\"\n"
    "silences CODE on the next line, \"disable-file=CODE\" in the whole check.\n"
    "Exit status: 0 when nothing counts as an error, 1 when a finding does or an\n"
    "output could not be written, 2 for a usage error, a control file that cannot be\n"
    "read, or an output refused because it would land on a file the check reads.\n";

// Returns the exit status and leaves the ending to main, which passes it on with `return
// usageError(...)`.
int usageError(const std::string& message) {
  std::fprintf(stderr, "kvx-check: %s\nTry 'kvx-check --help' for more information.\n",
               message.c_str());
  return 2;
}

// Does not exit itself: the result is main's status. Closing is part of the test because output
// still held in the buffer may fail only then, for example on a full disk.
int printAndExit(const std::string& text) {
  const bool written = writeStream(stdout, text);
  return written && closeStandardOutput() ? 0 : 1;
}

// The summary and longer text of a code, wrapped at 72 columns.
std::string explanation(const CodeInfo& info) {
  std::string out = codeName(info.code) + ": " + std::string(info.summary) + "\n\n";
  std::string_view rest = info.explanation;
  while (!rest.empty()) {
    size_t cut = rest.size();
    if (cut > 72) {
      // The search may find a blank at index 72, so a line can hold 72 characters in full. Without
      // a blank the word is cut at 72, and a cut of 0 would print an empty line.
      cut = rest.rfind(' ', 72);
      if (cut == std::string_view::npos || cut == 0) cut = 72;
    }
    out += std::string(rest.substr(0, cut)) + "\n";
    rest.remove_prefix(cut);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  return out;
}

enum class Colour { automatic, always, never };

// Whether the report on descriptor `fd` gets colour: never for TERM=dumb;
// in auto, only on a terminal and without NO_COLOR.
bool useColour(Colour colour, int fd) {
  if (kvx::environment("TERM") == "dumb") return false;
  if (colour != Colour::automatic) return colour == Colour::always;
  if (!kvx::environmentOr("NO_COLOR", "").empty()) return false;
  return kvx::terminalKindOf(fd) != kvx::TerminalKind::none;
}

enum Option {
  kSeverity = 256,
  kDisable,
  kEnable,
  kWerror,
  kColour,
  kExplain,
  kFix,
  kDryRun,
  kTable,
  kPlot,
  kLsp,
  kHelp,
  kVersion,
};

const option kOptions[] = {
    {"format", required_argument, nullptr, 'f'},
    {"severity", required_argument, nullptr, kSeverity},
    {"disable", required_argument, nullptr, kDisable},
    {"enable", required_argument, nullptr, kEnable},
    {"werror", no_argument, nullptr, kWerror},
    {"color", optional_argument, nullptr, kColour},
    {"colour", optional_argument, nullptr, kColour},
    {"explain", required_argument, nullptr, kExplain},
    {"fix", no_argument, nullptr, kFix},
    {"dry-run", no_argument, nullptr, kDryRun},
    {"table", required_argument, nullptr, kTable},
    {"plot", required_argument, nullptr, kPlot},
    {"verbose", no_argument, nullptr, 'v'},
    {"lsp", no_argument, nullptr, kLsp},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

int main(int argc, char** argv) {
  bool werror = false;
  ReportStyle style;
  Selection selection;
  Colour colour = Colour::automatic;
  bool fix = false;
  bool dryRun = false;
  bool table = false;
  std::string tableFile;
  std::string plotFile;
  bool languageServer = false;

  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, ":f:v", kOptions, nullptr)) != -1) {
    const std::string value = optarg != nullptr ? optarg : "";
    switch (c) {
      case 'f':
        if (value == "text") {
          style.format = Format::text;
        } else if (value == "gcc") {
          style.format = Format::gcc;
        } else if (value == "json") {
          style.format = Format::json;
        } else if (value == "sarif") {
          style.format = Format::sarif;
        } else {
          return usageError("unknown format '" + value + "' (text, gcc, json or sarif)");
        }
        break;
      case kSeverity:
        if (value == "error") {
          selection.lowest = Severity::error;
        } else if (value == "warning") {
          selection.lowest = Severity::warning;
        } else if (value == "note") {
          selection.lowest = Severity::note;
        } else {
          return usageError("unknown severity '" + value + "' (error, warning or note)");
        }
        break;
      case kDisable:
      case kEnable: {
        std::string bad;
        const std::optional<std::vector<Code>> codes = codeList(value, bad);
        if (!codes) return usageError("'" + bad + "' is no code of kvx-check");
        (c == kDisable ? selection.disabled : selection.enabled).insert(codes->begin(),
                                                                        codes->end());
        break;
      }
      case kWerror:
        werror = true;
        break;
      case kColour:
        if (value.empty() || value == "always") {
          colour = Colour::always;
        } else if (value == "auto") {
          colour = Colour::automatic;
        } else if (value == "never") {
          colour = Colour::never;
        } else {
          return usageError("unknown colour choice '" + value + "' (auto, always or never)");
        }
        break;
      case kExplain: {
        const std::optional<Code> code = codeNamed(value);
        if (!code) return usageError("'" + value + "' is no code of kvx-check");
        return printAndExit(explanation(infoOf(*code)));
      }
      case kFix:
        fix = true;
        break;
      case kDryRun:
        dryRun = true;
        break;
      case kTable:
        if (value.empty()) return usageError("--table needs a file name, or - for standard output");
        table = true;
        tableFile = value == "-" ? "" : value;
        break;
      case kPlot:
        if (value.empty()) return usageError("--plot needs a file name");
        plotFile = value;
        break;
      case 'v':
        style.verbose = true;
        break;
      case kLsp:
        languageServer = true;
        break;
      case kHelp:
        return printAndExit(kUsage);
      case kVersion:
        return printAndExit(kvx::versionText("kvx-check"));
      case ':':
        return usageError(std::string("option '") + argv[optind - 1] + "' needs a value");
      default:
        return usageError(std::string("unknown option '") + argv[optind - 1] + "'");
    }
  }
  std::vector<std::string> controlFiles(argv + optind, argv + argc);
  if (languageServer) {
    if (!controlFiles.empty() || fix || table || !plotFile.empty() || werror ||
        style.format != Format::text) {
      return usageError("--lsp takes no control file and no other option than --severity, "
                        "--disable and --enable");
    }
#ifdef KVX_HAVE_LANGUAGE_SERVER
    return lsp::serve(stdin, stdout, selection);
#else
    return usageError("this kvx-check was built without its language server (--lsp needs "
                      "nlohmann-json)");
#endif
  }
  if (controlFiles.empty()) return usageError("no control file given");
  if ((table || !plotFile.empty() || fix) && controlFiles.size() > 1) {
    return usageError("--table, --plot and --fix take one control file");
  }
  if (dryRun && !fix) return usageError("--dry-run goes with --fix");
  int standardInputs = 0;
  for (const std::string& name : controlFiles) standardInputs += name == "-" ? 1 : 0;
  if (standardInputs > 1) return usageError("standard input can be read once only");
  if (fix && standardInputs > 0) return usageError("--fix needs a control file, not standard input");

  std::vector<Check> checks;
  checks.reserve(controlFiles.size());
  for (const std::string& name : controlFiles) {
    // --fix makes every repair, so it keeps every finding.
    checks.push_back(checkControlFile(name, nullptr, fix ? 0 : kShownPerCode));
    applySelection(checks.back(), selection);
  }
  const Check& first = checks.front();

  if (fix) {
    // Repairs, then the check of the repaired file.
    const FixOutcome outcome = dryRun ? showRepairs(first) : applyRepairs(first);
    if (outcome != FixOutcome::done) return outcome == FixOutcome::refused ? 2 : 1;
    // As after the repairs: 1 when what counts is left.
    if (dryRun) return closeStandardOutput() && !findingsRemain(first, werror) ? 0 : 1;
    checks.front() = checkControlFile(controlFiles.front());
    applySelection(checks.front(), selection);
  }

  // No output may land on a file the check reads, nor on the other.
  const bool tableToStandardOutput = table && tableFile.empty();
  const bool plotToStandardOutput = plotFile == "-";
  if (tableToStandardOutput && plotToStandardOutput) {
    return usageError("--table and --plot cannot both go to standard output");
  }
  if (first.opened) {
    if (table && !tableFile.empty() && refuseOutput(first, "table", tableFile)) return 2;
    if (!plotFile.empty() && !plotToStandardOutput &&
        refuseOutput(first, "plot", plotFile, tableFile)) {
      return 2;
    }
  }
  bool failed = false;
  if (table && first.opened) {
    const std::string csv = valueTable(first);
    failed |= tableToStandardOutput ? !writeStream(stdout, csv) : !writeOutputFile(tableFile, csv);
  }
  if (!plotFile.empty() && first.opened) {
    const PlotLayout layout = plotLayout(first);
    const std::string svg = plotSvg(first, layout);
    failed |= plotToStandardOutput ? !writeStream(stdout, svg) : !writeOutputFile(plotFile, svg);
  }
  std::FILE* reportStream = tableToStandardOutput || plotToStandardOutput ? stderr : stdout;
  const int reportFd = reportStream == stderr ? 2 : 1;
  // A terminal without UTF-8 gets "?" for what it cannot show.
  if (kvx::terminalKindOf(reportFd) == kvx::TerminalKind::plain) {
    style.terminal = kvx::TerminalKind::plain;
  }
  style.colour = useColour(colour, reportFd);
  failed |= !writeStream(reportStream, report(checks, style));
  failed |= !closeStandardOutput();

  bool unreadable = false;
  bool counted = false;
  for (const Check& check : checks) {
    unreadable |= !check.opened;
    counted |= countOf(check, Severity::error) > 0 ||
               (werror && countOf(check, Severity::warning) > 0);
  }
  if (unreadable) return 2;
  if (failed || counted) return 1;
  return 0;
}
