// Reading the control file through the run's own code (kvx-check's model).
#include "kvx-check/control_file.h"

#include <algorithm>
#include <set>

#include "control/commands.h"
#include "control/reader.h"
#include "engine/advance.h"
#include "engine/keys.h"
#include "engine/start.h"
#include "kvx-check/shown.h"
#include "output/rendered_frames.h"
#include "text/console.h"
#include "text/files.h"
#include "text/numbers.h"
#include "text/strings.h"

namespace kvx::check {
namespace {

// The frame a keyframed definition line gives its key, as the run reads it.
std::optional<int16_t> keyFrameOf(const ControlStatement& s) {
  if (!s.isDefinition || s.tokenCount < 3 || s.tokens[2] == kRepeatWord) return std::nullopt;
  const Result<double> parsed = parseNumber(s.tokens[2]);
  if (!parsed.ok()) return std::nullopt;
  const Result<int16_t> whole = roundToInt16(parsed.value());
  if (!whole.ok()) return std::nullopt;
  return whole.value();
}

// The place of command word `first` ("FRAMES=") in commandWords(), or -1.
int commandIndex(std::string_view first) {
  if (first.empty() || first.back() != '=') return -1;
  first.remove_suffix(1);
  const std::span<const CommandWord> words = commandWords();
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i].word == first) return static_cast<int>(i);
  }
  return -1;
}

struct Reading {
  ControlFile& c;
  FileTable& files;
  Console& console;
  FaultStatus& faults;
  ReaderState reader;
  VariableTable table;
  DiagnosticLog log;
  std::array<std::set<int16_t>, kMaxVariables> keyFrames;  // those kept, per variable

  Reading(ControlFile& into, FileTable& open, Console& quiet, FaultStatus& status)
      : c(into), files(open), console(quiet), faults(status) {}

  // The statement the reader handed on, with its line as read, once the
  // run's code has handled it: the reader's line and tokens are taken, as
  // the next line replaces them.
  ControlStatement statementOf(StatementKind kind) {
    ControlStatement s;
    s.line = reader.linesRead;
    s.isDefinition = kind == StatementKind::variableDefinition;
    s.text = std::move(reader.rawLine);
    s.tokens = std::move(reader.tokens);
    s.tokenCount = reader.tokenCount;
    const size_t leading = s.text.find_first_not_of(kBlank);
    for (int n = 0; n < std::min<int>(s.tokenCount, TokenList::kSlots); ++n) {
      s.columns[static_cast<size_t>(n)] = leading + reader.tokenStarts[static_cast<size_t>(n)] + 1;
    }
    return s;
  }

  // Keeps what the checks of the whole file need of `s`.
  void keep(ControlStatement&& s) {
    if (!s.isDefinition) {
      const int i = commandIndex(s.tokens[1]);
      if (i >= 0) c.lastCommands[static_cast<size_t>(i)] = std::move(s);
      return;
    }
    const int n = findVariable(table, s.tokens[1]);
    if (n == 0) return;
    DefinitionLines& d = c.definitions[static_cast<size_t>(n) - 1];
    if (d.count++ == 0) d.first = s;
    if (table[n].kind != VariableKind::keyframed) return;
    const std::optional<int16_t> frame = keyFrameOf(s);
    if (frame && keyFrames[static_cast<size_t>(n) - 1].insert(*frame).second) {
      d.keys.emplace_back(*frame, std::move(s));
    }
  }

  // Suppression comments waiting for the line they silence.
  size_t waiting = 0;

  void noteComment(int64_t line, const std::string& comment) {
    // "/ KVX-CHECK: DISABLE=..." (the line is upper-cased and trimmed).
    std::string_view rest(comment);
    rest.remove_prefix(1);
    auto skipBlanks = [&] {
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    };
    auto take = [&](std::string_view word) {
      skipBlanks();
      if (!rest.starts_with(word)) return false;
      rest.remove_prefix(word.size());
      return true;
    };
    if (!take("KVX-CHECK:")) return;
    Suppression s;
    s.commentLine = line;
    if (take("DISABLE-FILE=")) {
      s.wholeFile = true;
    } else if (!take("DISABLE=")) {
      return;
    }
    for (;;) {
      skipBlanks();
      const size_t end = std::min(rest.find(','), rest.size());
      std::string code(rest.substr(0, end));
      while (!code.empty() && code.back() == ' ') code.pop_back();
      if (!code.empty()) s.codes.push_back(code);
      if (end == rest.size()) break;
      rest.remove_prefix(end + 1);
    }
    c.suppressions.push_back(std::move(s));
  }

  void readAll(const StatementVisitor& visit) {
    reader.keepRawLine = true;
    reader.commentRead = [this](int64_t line, const std::string& comment) {
      noteComment(line, comment);
    };
    bool runEnded = false;
    for (;;) {
      log.clear();
      const StatementKind kind = readStatement(reader, files, kControlChannel,
                                               c.settings.variableIndicator, console, faults);
      if (kind == StatementKind::endOfFile) break;
      // Suppression comments silence the first statement after them.
      for (; waiting < c.suppressions.size(); ++waiting) {
        c.suppressions[waiting].line = reader.linesRead;
      }
      Flow flow = Flow::goOn;
      if (kind == StatementKind::variableDefinition) {
        const LineReport report{console, reader.lineNumber, c.settings.errorsOff, &log};
        flow = defineVariable(table, reader.tokens, reader.tokenCount, report, faults);
      } else {
        flow = applyCommand(reader, c.settings, console, faults, &log);
      }
      ControlStatement s = statementOf(kind);
      const bool ends = flow == Flow::endRun && !runEnded;
      runEnded = runEnded || ends;
      visit({c, s, log, ends});
      keep(std::move(s));
    }
  }
};

// The frame loop's selection and advance, without its files. The values
// go on past the stop frame to the last frame, for the picture.
void workOutValues(ControlFile& c, VariableTable& table, Console& console, FaultStatus& faults) {
  c.frameRangeOk = checkFrameRange(c.settings, console, &c.rangeMessages) == Flow::goOn;
  c.definedTable = table;
  sortKeys(table, console);
  initializeVariables(table, console, faults);
  c.table = table;

  const int16_t stop = std::min<int16_t>(c.settings.stopFrame, kLastFrame);
  const int16_t last = std::max<int16_t>(stop, std::min<int16_t>(c.settings.frames, kLastFrame));
  for (int16_t frame = 1; frame <= last;) {
    std::vector<float>& row = c.frames.values.emplace_back();
    for (int n = 1; n <= table.count; ++n) row.push_back(table[n].currentValue);
    c.frames.rendered.push_back(c.frameRangeOk && isRenderedFrame(c.settings, frame));
    advanceFrame(table, frame, faults);
  }
}

}  // namespace

const ControlStatement* ControlFile::lastCommand(std::string_view word) const {
  const std::span<const CommandWord> words = commandWords();
  for (size_t i = 0; i < words.size() && i < lastCommands.size(); ++i) {
    if (words[i].word == word) return lastCommands[i] ? &*lastCommands[i] : nullptr;
  }
  return nullptr;
}

int firstRenderedFrame(const ControlFile& c) {
  return c.frameRangeOk ? firstRenderedFrame(c.settings) : 0;
}

ControlFile readControlFile(const std::string& argument, const StatementVisitor& visit,
                            const std::string* text) {
  ControlFile c;
  c.fromStandardInput = argument == "-";
  c.fileName = c.fromStandardInput ? "<stdin>" : argument;
  c.controlFileName = controlFileNameFor(c.fromStandardInput ? "STDIN" : argument);
  c.lastCommands.resize(commandWords().size());
  // The run's console output (dots, headings) goes nowhere: the checks
  // report what matters.
  Console quiet = Console::discarding();
  FileTable files(quiet);
  FaultStatus faults;
  // Standard input is the keyboard device of the run's own names.
  const std::string opened = c.fromStandardInput ? "KYBD:" : c.controlFileName;
  if (!files.openForReading(opened, kControlChannel).ok()) return c;
  if (text != nullptr) files.readFromText(kControlChannel, *text);
  c.controlFilePath = files.hostPath(kControlChannel);
  // The report names the file opened, as the user would name it from here.
  if (!c.fromStandardInput) c.fileName = displayName(c.controlFilePath);
  c.settings = defaultSettings(c.controlFileName);
  // The run refuses a base name that the batch file may not write.
  if (!batchFileMayName(c.settings.baseName).ok()) {
    c.baseNameRefused = true;
    return c;
  }
  c.opened = true;
  Reading reading(c, files, quiet, faults);
  reading.readAll(visit);
  files.closeAll();
  workOutValues(c, reading.table, quiet, faults);
  return c;
}

}  // namespace kvx::check
