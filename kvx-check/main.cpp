// kvx-check: finds the mistakes a KVX run would take in silence, and shows
// every variable's values before a long render.
#include <cstdio>
#include <string>
#include <string_view>

#include "kvx-check/check.h"
#include "kvx-check/outputs.h"
#include "kvx-check/plot.h"
#include "kvx-check/report.h"
#include "kvx-check/table.h"
#include "text/console.h"
#include "text/version.h"

namespace {

const char kUsage[] =
    "Usage: kvx-check [OPTION]... CONTROLFILE\n"
    "Check a KVX control file and its template without writing any of the run's files.\n"
    "\n"
    "  --werror           count warnings as errors for the exit status\n"
    "  --format=FORMAT    report as 'text' (the default), 'gcc', 'json' or 'sarif'\n"
    "  --table[=FILE]     write every frame's values as CSV to FILE, or to standard\n"
    "                     output (the report then goes to standard error)\n"
    "  --plot=FILE.svg    draw every variable's values over the frames as SVG\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "CONTROLFILE is named as for kvx: \".KVX\" is added when it holds no \".\", and the\n"
    "run's other files are looked up from the current folder.\n"
    "Exit status: 0 when no error was found, 1 when one was or an output could not\n"
    "be written, 2 for a usage error or an output refused because it would land on\n"
    "a file the check reads.\n";

int usageError(const std::string& message) {
  std::fprintf(stderr, "kvx-check: %s\nTry 'kvx-check --help' for more information.\n",
               message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool werror = false;
  kvx::check::ReportStyle style;
  bool table = false;
  std::string tableFile;
  std::string plotFile;
  std::string controlFile;
  bool haveControlFile = false;
  bool optionsEnded = false;

  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto valueOf = [&](std::string_view option, std::string& value) {
      // "--option=VALUE" or "--option VALUE".
      if (arg.size() > option.size() && arg[option.size()] == '=') {
        value = std::string(arg.substr(option.size() + 1));
        return true;
      }
      if (i + 1 >= argc) return false;
      value = argv[++i];
      return true;
    };
    auto is = [&](std::string_view option) {
      return arg == option || (arg.rfind(option, 0) == 0 && arg.size() > option.size() &&
                               arg[option.size()] == '=');
    };
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      if (haveControlFile) return usageError("only one control file may be given");
      controlFile = std::string(arg);
      haveControlFile = true;
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "--version") {
      const std::string text = arg == "--help" ? kUsage : kvx::versionText("kvx-check");
      const bool written = kvx::check::writeStream(stdout, text);
      return written && kvx::check::closeStandardOutput() ? 0 : 1;
    } else if (arg == "--werror") {
      werror = true;
    } else if (is("--format")) {
      std::string format;
      if (!valueOf("--format", format)) return usageError("--format needs text, json, sarif or gcc");
      if (format == "json") {
        style.format = kvx::check::Format::json;
      } else if (format == "text") {
        style.format = kvx::check::Format::text;
      } else if (format == "sarif") {
        style.format = kvx::check::Format::sarif;
      } else if (format == "gcc") {
        style.format = kvx::check::Format::gcc;
      } else {
        return usageError("unknown format '" + format + "' (text, json, sarif or gcc)");
      }
    } else if (arg == "--table") {
      table = true;
      tableFile.clear();
    } else if (arg.rfind("--table=", 0) == 0) {
      table = true;
      tableFile = std::string(arg.substr(8));
      if (tableFile.empty()) return usageError("--table= needs a file name");
    } else if (is("--plot")) {
      if (!valueOf("--plot", plotFile) || plotFile.empty()) {
        return usageError("--plot needs a file name");
      }
    } else {
      return usageError("unknown option '" + std::string(arg) + "'");
    }
  }
  if (!haveControlFile) return usageError("no control file given");

  const kvx::check::Check check = kvx::check::checkControlFile(controlFile);

  // No output may land on a file the check reads, nor on the other.
  const bool tableToStandardOutput = table && tableFile.empty();
  if (check.opened) {
    if (table && !tableFile.empty() && kvx::check::refuseOutput(check, "table", tableFile)) {
      return 2;
    }
    if (!plotFile.empty() && kvx::check::refuseOutput(check, "plot", plotFile, tableFile)) {
      return 2;
    }
  }
  bool failed = false;
  if (table && check.opened) {
    const std::string csv = kvx::check::valueTable(check);
    failed |= tableToStandardOutput ? !kvx::check::writeStream(stdout, csv)
                                    : !kvx::check::writeOutputFile(tableFile, csv);
  }
  if (!plotFile.empty() && check.opened) {
    const kvx::check::PlotLayout layout = kvx::check::plotLayout(check);
    failed |= !kvx::check::writeOutputFile(plotFile, kvx::check::plotSvg(check, layout));
  }
  std::FILE* reportStream = tableToStandardOutput ? stderr : stdout;
  // A terminal without UTF-8 gets "?" for what it cannot show.
  if (kvx::terminalKindOf(reportStream == stderr ? 2 : 1) == kvx::TerminalKind::plain) {
    style.terminal = kvx::TerminalKind::plain;
  }
  const std::string report = kvx::check::report({&check, 1}, style);
  failed |= !kvx::check::writeStream(reportStream, report);
  failed |= !kvx::check::closeStandardOutput();

  const int errors = kvx::check::countOf(check, kvx::check::Severity::error);
  const int warnings = kvx::check::countOf(check, kvx::check::Severity::warning);
  if (failed || errors > 0 || (werror && warnings > 0)) return 1;
  return 0;
}
