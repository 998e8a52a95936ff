#include "kvx-check/run_checks.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

#include "kvx-check/line_checks.h"
#include "kvx-check/template_checks.h"
#include "output/output_state.h"
#include "text/console.h"
#include "text/files.h"
#include "text/numbers.h"
#include "text/program_search.h"
#include "text/strings.h"

namespace kvx::check {
namespace {

const Statement* statementAt(const Check& c, int line) {
  for (const Statement& s : c.statements) {
    if (s.line == line) return &s;
  }
  return nullptr;
}

// A variable defined on one line only whose name is one edit from another
// variable's (two for names of five characters or more after the
// indicator): most likely a misspelling that made a new variable. Names of
// one or two characters after the indicator are too close to each other
// by nature (!X, !Y, !XY) to tell anything.
void checkMisspeltNames(Check& c) {
  const VariableTable& t = c.definedTable;
  for (int n = 1; n <= t.count; ++n) {
    if (c.definitionLines[n - 1].size() != 1) continue;
    const std::string& name = t[n].name;
    for (int m = 1; m <= t.count; ++m) {
      if (m == n) continue;
      const std::string& other = t[m].name;
      const int d = editDistance(name, other);
      const size_t shorter = std::min(name.size(), other.size());
      if ((d == 1 && shorter >= 4) || (d == 2 && shorter >= 6)) {
        const Statement* s = statementAt(c, c.definitionLines[n - 1][0]);
        addAt(c, *s, 1, Severity::warning,
              "the variable " + name + " is defined on this line only, and its name is " +
                  std::to_string(d) + (d == 1 ? " edit" : " edits") + " from " + other +
                  " (line " + std::to_string(c.definitionLines[m - 1][0]) +
                  "): a misspelt name makes a new variable");
        break;
      }
    }
  }
}

// The frame a keyframed definition line gives its key, as the run reads it.
bool keyFrameOf(const Statement& s, int16_t& frame) {
  if (!s.isDefinition || s.tokenCount < 3 || s.tokens[2] == "REP") return false;
  const Result<double> parsed = parseNumber(s.tokens[2]);
  if (!parsed.ok()) return false;
  const Result<int16_t> whole = roundToInt16(parsed.value());
  if (!whole.ok()) return false;
  frame = whole.value();
  return true;
}

void checkKeyFrames(Check& c) {
  if (!c.frameRangeOk) return;
  const VariableTable& t = c.definedTable;
  const int16_t stop = c.settings.stopFrame;
  for (int n = 1; n <= t.count; ++n) {
    const Variable& v = t[n];
    if (v.kind != VariableKind::keyframed) continue;
    bool keyAtOne = false;
    for (int k = 0; k < v.keyCount; ++k) keyAtOne = keyAtOne || v.keys[k].frame == 1;
    std::set<int16_t> told;
    for (int line : c.definitionLines[n - 1]) {
      const Statement* s = statementAt(c, line);
      int16_t frame = 0;
      if (s == nullptr || !keyFrameOf(*s, frame) || told.count(frame) > 0) continue;
      if (frame > stop) {
        told.insert(frame);
        addAt(c, *s, 2, Severity::warning,
              "the key at frame " + formatInteger(frame) + " lies after the stop frame " +
                  formatInteger(stop) +
                  " and is never reached: the values only move toward it");
      } else if (frame < 1) {
        told.insert(frame);
        addAt(c, *s, 2, Severity::warning,
              "the key at frame " + formatInteger(frame) + " lies before frame 1: " +
                  (keyAtOne ? std::string("the key at frame 1 starts the variable, and this "
                                          "one is never used")
                            : std::string("with no key at frame 1 the variable holds its "
                                          "lowest key's value up to its next key, without "
                                          "moving between them")));
      }
    }
  }
}

void checkConstantVariables(Check& c) {
  if (!c.frameRangeOk) return;
  const VariableTable& t = c.definedTable;
  for (int n = 1; n <= t.count; ++n) {
    const Variable& v = t[n];
    if (v.kind != VariableKind::keyframed || v.keyCount < 2) continue;
    bool keysDiffer = false;
    for (int k = 1; k < v.keyCount; ++k) keysDiffer |= v.keys[k].value != v.keys[0].value;
    if (!keysDiffer) continue;
    int seen = 0;
    bool changes = false;
    float first = 0;
    for (size_t f = 0; f < c.frames.values.size(); ++f) {
      if (!c.frames.rendered[f]) continue;
      const float value = c.frames.values[f][static_cast<size_t>(n) - 1];
      if (seen++ == 0) {
        first = value;
      } else if (value != first) {
        changes = true;
      }
    }
    // One rendered frame shows one value of every variable.
    if (seen < 2 || changes) continue;
    const Statement* s = statementAt(c, c.definitionLines[n - 1][0]);
    addAt(c, *s, 1, Severity::warning,
          "the keyframed variable " + v.name + " shows the same value " + formatSingle(first) +
              " at every rendered frame, although its keys differ");
  }
}

struct NamedFile {
  const char* command;  // the command that names it
  std::string name;
};

// Names that the DOS name rules bring to another 8.3 form, or refuse.
void checkFileNames(Check& c) {
  const RunSettings& r = c.settings;
  const NamedFile files[] = {{".BAT", r.batchFileName},
                             {".000", r.sourceFileName},
                             {".NNN", r.frameFilePrefix + "001"},
                             {".VAR", r.variableFileName}};
  for (const NamedFile& f : files) {
    const Result<std::string> brought = dosForm(f.name);
    const bool refused = !brought.ok();
    const std::string shortened = refused ? std::string() : brought.value();
    const bool changed = !refused && shortened != upperCase(f.name);
    if (!refused && !changed) continue;
    // A batch name the rules refuse ends the run; checkBatchFile tells it.
    if (refused && f.command == std::string_view(".BAT")) continue;
    const Statement* s = lastCommand(c, f.command);
    const std::string what = f.command == std::string_view(".NNN")
                                 ? "the frame file name \"" + f.name + "\" (frame 1)"
                                 : "the name \"" + f.name + "\"";
    const std::string message =
        refused ? what + " is refused by the DOS name rules"
                : what + " is shortened to \"" + shortened + "\" by the DOS name rules";
    const Severity severity = refused ? Severity::error : Severity::warning;
    if (s != nullptr) {
      addAt(c, *s, 2, severity, message);
    } else {
      c.findings.push_back({c.fileName, 0, 0, severity, message, "", ""});
    }
  }
}

// Frame files in the folder that this run does not write: a renderer or
// an archiver that takes every frame file would take them as well.
void checkStaleFrames(Check& c) {
  if (!c.frameRangeOk) return;
  Console quiet = Console::capturing();
  FileTable files(quiet);  // its listings serve every lookup of the folder
  std::vector<std::string> stale;
  for (int16_t frame = 1; frame <= kLastFrame; ++frame) {
    const size_t f = static_cast<size_t>(frame) - 1;
    if (f < c.frames.rendered.size() && c.frames.rendered[f]) continue;
    const std::string number = formatInteger(frame);
    const std::string name = c.settings.frameFilePrefix + std::string(3 - number.size(), '0') + number;
    const Result<ResolvedName> found = files.resolve(name, Purpose::reading);
    if (!found.ok() || found.value().kind != ResolvedName::Kind::file) continue;
    stale.push_back(std::filesystem::path(found.value().hostPath).filename().string());
  }
  if (stale.empty()) return;
  std::string list;
  for (size_t i = 0; i < stale.size() && i < 5; ++i) list += (i > 0 ? ", " : "") + stale[i];
  if (stale.size() > 5) list += " and " + std::to_string(stale.size() - 5) + " more";
  const std::string message =
      std::to_string(stale.size()) +
      (stale.size() == 1 ? " frame file that this run does not write stands"
                         : " frame files that this run does not write stand") +
      " in the folder, left from another run: " + list;
  if (const Statement* s = lastCommand(c, ".NNN")) {
    addAt(c, *s, 2, Severity::warning, message);
  } else {
    c.findings.push_back({c.fileName, 0, 0, Severity::warning, message, "", ""});
  }
}

// The batch file's name as the run checks it before creating the file: a
// name the naming rules refuse, or one that names the control file or the
// source file, ends the run.
void checkBatchFile(Check& c) {
  if (!c.frameRangeOk) return;
  Console quiet = Console::capturing();
  FileTable files(quiet);
  const std::string& batch = c.settings.batchFileName;
  std::string why;
  const Result<ResolvedName> own = files.resolve(batch, Purpose::writing);
  if (!own.ok()) {
    why = own.fault() == Fault::badFileName ? "the DOS name rules refuse the name"
                                            : "the name leads nowhere: " +
                                                  std::string(faultMessage(own.fault()));
  }
  const std::pair<const std::string*, const char*> inputs[] = {
      {&c.controlFileName, "it names the control file"},
      {&c.settings.sourceFileName, "it names the source file"}};
  for (const auto& [input, names] : inputs) {
    const Result<ResolvedName> resolved = files.resolve(*input, Purpose::reading);
    if (why.empty() && resolved.ok() && resolved.value().kind == ResolvedName::Kind::file &&
        files.namesSameFile(batch, resolved.value().hostPath, Purpose::writing)) {
      why = names;
    }
  }
  if (why.empty()) return;
  const std::string message = "ERROR: Cannot create batch file " + batch;
  if (const Statement* s = lastCommand(c, ".BAT")) {
    addAt(c, *s, 2, Severity::error, message + " (" + why + ")");
  } else {
    c.findings.push_back({c.fileName, 0, 0, Severity::error, message + " (" + why + ")", "", ""});
  }
  c.findings.back().runMessage = message;
}

// Words the DOS command interpreter knows itself.
const char* const kInternalCommands[] = {"CALL", "CD",   "CHDIR", "CLS",  "COPY", "DEL",
                                         "DIR",  "ECHO", "ERASE", "FOR",  "IF",   "MD",
                                         "MKDIR", "REN", "RENAME", "SET", "TYPE", "RD"};

void checkRenderProgram(Check& c) {
  const std::string& command = c.settings.commandTemplate;
  if (command.empty()) return;
  const std::string program = command.substr(0, command.find(kBlank));
  if (program.find_first_of("\\/:") != std::string::npos) return;
  if (c.settings.variableIndicator.size() == 1 && holds(program, c.settings.variableIndicator[0])) {
    return;  // a marker decides the program at each frame
  }
  for (const char* internal : kInternalCommands) {
    if (program == internal) return;
  }
  if (!findProgram(program, programSearchPath()).empty()) return;
  const Statement* s = lastCommand(c, "COMMAND");
  const std::string message = "the render command's program \"" + program +
                              "\" is not on PATH (looked for ignoring case)";
  if (s != nullptr) {
    addAt(c, *s, 2, Severity::warning, message);
  } else {
    c.findings.push_back({c.fileName, 0, 0, Severity::warning, message, "", ""});
  }
}

}  // namespace

void checkRun(Check& c) {
  checkMisspeltNames(c);
  checkKeyFrames(c);
  checkConstantVariables(c);
  checkBatchFile(c);
  checkTemplate(c);
  checkFileNames(c);
  checkStaleFrames(c);
  checkRenderProgram(c);
}

}  // namespace kvx::check
