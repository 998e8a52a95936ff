#include "driver/run.h"

#include <memory>
#include <string>

#include "control/commands.h"
#include "control/reader.h"
#include "control/settings.h"
#include "engine/keys.h"
#include "engine/start.h"
#include "engine/variables.h"
#include "output/batch.h"
#include "output/frame_loop.h"
#include "output/output_state.h"
#include "text/console.h"
#include "text/files.h"
#include "text/strings.h"

namespace kvx {
namespace {

const std::string kSeparator(35, '\xC4');

const char* const kUsageLines[] = {
    "USAGE: KVX [filename]",
    "  Where the filename is the name of",
    "  a KVX control file. Refer to the",
    "  documentation for information on",
    "  control file commands or send $15",
    "  to the address above for a disk",
    "  and printed documentation.",
};

void printLine(Console& console, std::string_view line) {
  console.write(line);
  console.lineEnd();
}

void printBanner(Console& console) {
  printLine(console, kSeparator);
  printLine(console, " KAVEX 2.0");
  printLine(console, kSeparator);
  for (const char* const* line = kBannerLines; *line != nullptr; ++line) printLine(console, *line);
  printLine(console, kSeparator);
}

// The argument: the command tail without its leading blanks, a to z in
// upper case, everything else as it stands.
std::string argumentText(std::string_view tail) { return upperCase(trimLeft(tail)); }

// Everything the run owns between the banner and its end.
struct Run {
  Console& console;
  FileTable files;
  FaultStatus faults;
  RunSettings settings;
  ReaderState reader;
  VariableTable table;

  explicit Run(Console& c) : console(c), files(c) {}

  Flow parse() {
    console.write("Parsing");
    for (;;) {
      Statement statement = readStatement(reader, files, kControlChannel,
                                          settings.variableIndicator, console, faults);
      Flow flow = Flow::goOn;
      if (statement == Statement::endOfFile) return Flow::goOn;
      if (statement == Statement::variableDefinition) {
        const LineReport report{console, reader.lineNumber, settings.errorsOff};
        flow = defineVariable(table, reader.tokens, reader.tokenCount, report, faults);
      } else {
        flow = applyCommand(reader, settings, console, faults);
      }
      if (flow == Flow::endRun) return flow;
    }
  }

  void execute(std::string_view tail) {
    printBanner(console);
    const std::string argument = argumentText(tail);
    if (argument.empty()) {
      for (const char* line : kUsageLines) printLine(console, line);
      printLine(console, kSeparator);
      return;
    }

    std::string controlFileName(withoutCurrentFolder(argument));
    if (!holds(controlFileName, '.')) controlFileName += ".KVX";
    faults.clear();
    trap(files.openForReading(controlFileName, kControlChannel), faults);
    if (faults.any()) {
      (void)reportRunError(console, {"ERROR: Unable to open ", controlFileName});
      return;
    }
    OutputState out{files, console, faults, files.hostPath(kControlChannel), {}, {}};
    settings = defaultSettings(controlFileName);

    if (parse() == Flow::endRun) return;
    files.closeAll();
    if (checkFrameRange(settings, console) == Flow::endRun) return;
    console.lineEnd();

    sortKeys(table, console);
    initializeVariables(table, console, faults);
    if (writeBatchHeader(settings, out) == Flow::endRun) return;
    if (runFrameLoop(settings, table, out) == Flow::endRun) return;
    if (settings.jumpStart) writeBatchTrailer(settings, out);
    console.lineEnd();
    printLine(console, "KVX run complete.");
  }
};

}  // namespace

const char* const kBannerLines[] = {
    "Written December 2026 by the KVX developers",
    "If KVX saves you time, please support its",
    "development by writing to us at the address below:",
    "",
    "        KVX Animation Tools",
    "        Post Office Box 1999",
    "        Frameton, FR 00999",
    "",
    nullptr,
};

int runProgram(std::string_view commandTail, Console& console) {
  {
    auto run = std::make_unique<Run>(console);
    run->execute(commandTail);
    run->files.closeAll();
  }
  console.flush();
  return 0;
}

}  // namespace kvx
