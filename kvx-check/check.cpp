#include "kvx-check/check.h"

#include <algorithm>
#include <filesystem>

#include "control/commands.h"
#include "control/reader.h"
#include "engine/advance.h"
#include "engine/keys.h"
#include "engine/start.h"
#include "kvx-check/line_checks.h"
#include "kvx-check/run_checks.h"
#include "text/console.h"
#include "text/files.h"
#include "text/numbers.h"
#include "text/strings.h"

namespace kvx::check {
namespace {

constexpr int kControlChannel = 1;

// The token of a line that a message of the run is about (1-based); 0 for
// the end of the line.
int tokenOfMessage(const std::string& message) {
  auto starts = [&](std::string_view prefix) { return message.rfind(prefix, 0) == 0; };
  if (starts("Command expected!") || starts("Unknown command ") ||
      starts("Exceeded maximum number of variables") || starts("Incomplete ") ||
      starts("WARNING: Repeating variable ")) {
    return 1;
  }
  // A command's parameter; a key's frame; the "REP" (or its absence) that
  // clashes with a variable's kind.
  return 2;
}

}  // namespace

std::string displayName(const std::string& hostPath) {
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  if (ec) return hostPath;
  const std::filesystem::path relative = std::filesystem::path(hostPath).lexically_relative(here);
  if (relative.empty() || *relative.begin() == "..") return hostPath;
  return relative.string();
}

Check checkControlFile(const std::string& argument) {
  Check c;
  c.fileName = argument;
  // The run's own name for its control file: upper case, ".KVX" when the
  // argument holds no ".".
  c.controlFileName = upperCase(trimLeft(argument));
  if (!holds(c.controlFileName, '.')) c.controlFileName += ".KVX";

  // The run's console output (dots, headings) goes nowhere: the findings
  // are the report.
  Console quiet = Console::capturing();
  FileTable files(quiet);
  FaultStatus faults;
  if (!files.openForReading(c.controlFileName, kControlChannel).ok()) {
    const std::string message = "ERROR: Unable to open " + c.controlFileName;
    const Result<std::string> shortened = dosForm(c.controlFileName);
    std::string why;
    if (!shortened.ok()) {
      why = " (the DOS name rules refuse the name)";
    } else if (shortened.value() != c.controlFileName) {
      why = " (the DOS name rules shorten the name to " + shortened.value() + ")";
    }
    c.findings.push_back({c.fileName, 0, 0, Severity::error, message + why, "", message});
    return c;
  }
  c.opened = true;
  c.settings = defaultSettings(c.controlFileName);

  ReaderState reader;
  reader.rawLines = &c.lines;
  DiagnosticLog log;
  VariableTable table;
  bool runEnded = false;
  for (;;) {
    const size_t logged = log.size();
    const kvx::Statement kind = readStatement(reader, files, kControlChannel,
                                              c.settings.variableIndicator, quiet, faults);
    if (kind == kvx::Statement::endOfFile) break;

    Statement& s = c.statements.emplace_back();
    s.line = reader.lineNumber;
    s.isDefinition = kind == kvx::Statement::variableDefinition;
    s.tokens = reader.tokens;
    s.tokenCount = reader.tokenCount;
    const std::string& raw = c.lines[static_cast<size_t>(s.line) - 1];
    const size_t leading = raw.find_first_not_of(kBlank);
    for (int n = 0; n < std::min<int>(s.tokenCount, TokenList::kSlots); ++n) {
      s.columns[static_cast<size_t>(n)] = leading + reader.tokenStarts[static_cast<size_t>(n)] + 1;
    }

    const bool errorsOff = c.settings.errorsOff;
    Flow flow = Flow::goOn;
    if (s.isDefinition) {
      const LineReport report{quiet, reader.lineNumber, errorsOff, &log};
      flow = defineVariable(table, reader.tokens, reader.tokenCount, report, faults);
      if (const int n = findVariable(table, reader.tokens[1]); n > 0) {
        c.definitionLines[n - 1].push_back(s.line);
      }
    } else {
      flow = applyCommand(reader, c.settings, quiet, faults, &log);
    }

    // The run's own diagnostics of this line, where they point.
    for (size_t i = logged; i < log.size(); ++i) {
      const RecordedDiagnostic& d = log[i];
      const int token = tokenOfMessage(d.message);
      std::string message = d.message;
      if (!s.isDefinition && message.rfind("Unknown command ", 0) == 0) {
        message += commandHint(s.tokens[1]);
      }
      addAt(c, s, token, d.diagnosticClass == DiagnosticClass::warning ? Severity::warning
                                                                          : Severity::error,
            message);
      c.findings.back().runMessage = d.message;
    }
    if (flow == Flow::endRun && !runEnded) {
      runEnded = true;
      c.findings.push_back({c.fileName, s.line, 0, Severity::note,
                            "a run stops at this line; the check reads on", "", ""});
    }
    checkLine(c, s);
  }
  files.closeAll();

  const size_t logged = log.size();
  c.frameRangeOk = checkFrameRange(c.settings, quiet, &log) == Flow::goOn;
  for (size_t i = logged; i < log.size(); ++i) reportFrameRange(c, log[i].message);

  c.definedTable = table;
  sortKeys(table, quiet);
  initializeVariables(table, quiet, faults);
  c.table = table;

  // The frame loop's selection and advance, without its files. The values
  // go on past the stop frame to the last frame, for the picture.
  const int16_t stop = std::min<int16_t>(c.settings.stopFrame, kLastFrame);
  const int16_t last = std::max<int16_t>(stop, std::min<int16_t>(c.settings.frames, kLastFrame));
  int16_t frame = 1;
  int16_t countdown = 0;
  while (frame <= last) {
    if (countdown > INT16_MIN) --countdown;
    bool rendered = false;
    if (countdown <= 0) {
      countdown = c.settings.skip;
      rendered = c.frameRangeOk && c.settings.startFrame <= frame && frame <= stop;
    }
    std::vector<float>& row = c.frames.values.emplace_back();
    for (int n = 1; n <= table.count; ++n) row.push_back(table[n].currentValue);
    c.frames.rendered.push_back(rendered);
    advanceFrame(table, frame, faults);
  }

  checkRun(c);

  // Control-file findings in line order (those without a line last), then
  // the other files' findings as they were found.
  std::stable_sort(c.findings.begin(), c.findings.end(), [&](const Finding& a, const Finding& b) {
    const bool aControl = a.file == c.fileName;
    const bool bControl = b.file == c.fileName;
    if (aControl != bControl) return aControl;
    if (!aControl) return false;
    const int aLine = a.line == 0 ? INT32_MAX : a.line;
    const int bLine = b.line == 0 ? INT32_MAX : b.line;
    return aLine < bLine;
  });
  return c;
}

}  // namespace kvx::check
