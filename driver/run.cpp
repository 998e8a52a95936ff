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
#include "text/guard.h"
#include "text/strings.h"
#include "text/version.h"

namespace kvx {
namespace {

const std::string kBannerRule(35, '\xC4');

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
  printLine(console, kBannerRule);
  printLine(console, std::string(" KAVEX ") + kVersion);
  printLine(console, kBannerRule);
  for (const char* const* line = kBannerLines; *line != nullptr; ++line) printLine(console, *line);
  printLine(console, kBannerRule);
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

  Banner banner = Banner::shown;
  Hints hints;

  Run(Console& c, Banner b, Hints h) : console(c), files(c), banner(b), hints(h) {}

  Flow parse() {
    console.progress("Parsing");
    for (;;) {
      StatementKind statement = readStatement(reader, files, kControlChannel,
                                              settings.variableIndicator, console, faults);
      Flow flow = Flow::goOn;
      if (statement == StatementKind::endOfFile) return Flow::goOn;
      if (statement == StatementKind::variableDefinition) {
        const LineReport report{console, reader.lineNumber, settings.errorsOff};
        flow = defineVariable(table, reader.tokens, reader.tokenCount, report, faults);
      } else {
        flow = applyCommand(reader, settings, console, faults);
      }
      if (flow == Flow::endRun || interruptSignal() != 0) return Flow::endRun;
    }
  }

  // The exit status: 0 for the usage text and a complete run, 1 for a run
  // that ended on an error (or was interrupted: runKvx tells).
  int execute(std::string_view tail) {
    if (banner == Banner::shown) printBanner(console);
    const std::string argument = argumentText(tail);
    if (argument.empty()) {
      for (const char* line : kUsageLines) printLine(console, line);
      if (banner == Banner::shown) printLine(console, kBannerRule);
      return 0;
    }

    const std::string controlFileName = controlFileNameFor(argument);
    faults.clear();
    const Status opened = files.openForReading(controlFileName, kControlChannel);
    trap(opened, faults);
    if (faults.any()) {
      (void)reportRunError(console, MessageId::unableToOpenControlFile, {controlFileName});
      console.flush();
      giveHint(hints, controlFileHint(controlFileName, opened.fault()));
      return 1;
    }
    // No output may replace the control file, however its name is spelt.
    files.keepOpenFile(kControlChannel);
    OutputState out{files, console, faults, {}, {}};
    out.hints = &hints;
    settings = defaultSettings(controlFileName);
    // The base name is written into the batch file (the archive, the usage
    // text) and is the stem of every default name: a name the batch file
    // may not write is refused where it comes from.
    if (!batchFileMayName(settings.baseName).ok()) {
      (void)reportRunError(console, MessageId::unableToOpenControlFile, {controlFileName});
      return 1;
    }

    if (parse() == Flow::endRun) return 1;
    files.closeAll();
    if (checkFrameRange(settings, console) == Flow::endRun) return 1;
    console.lineEnd();

    sortKeys(table, console);
    initializeVariables(table, console, faults);
    if (interruptSignal() != 0) return 1;
    if (writeBatchHeader(settings, out) == Flow::endRun) return 1;
    const Flow loop = runFrameLoop(settings, table, out);
    // However the loop ended, the batch file is left runnable and closed.
    const Flow batch = finishBatch(settings, out);
    if (loop == Flow::endRun || batch == Flow::endRun) return 1;
    console.lineEnd();
    printLine(console, "KVX run complete.");
    return 0;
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

int runKvx(std::string_view commandTail, Console& console, Banner banner, Hints hints) {
  int status = 0;
  {
    auto run = std::make_unique<Run>(console, banner, hints);
    status = run->execute(commandTail);
    // What was not committed (a frame file being written) is dropped.
    run->files.closeAll();
  }
  if (status != 0 && interruptSignal() != 0) {
    console.lineEnd();
    console.write("KVX run interrupted.");
    console.lineEnd();
    status = 128 + interruptSignal();
  }
  console.flush();
  return status;
}

}  // namespace kvx
