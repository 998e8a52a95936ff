#include "kvx-check/run_checks.h"

#include <algorithm>
#include <set>
#include <utility>

#include "kvx-check/command_checks.h"
#include "kvx-check/name_rules.h"
#include "kvx-check/run_files.h"
#include "kvx-check/run_messages.h"
#include "kvx-check/spelling.h"
#include "kvx-check/template_checks.h"
#include "output/frame_context.h"
#include "output/frame_file.h"
#include "output/output_state.h"
#include "output/variable_file.h"
#include "text/console.h"
#include "text/files.h"
#include "text/numbers.h"
#include "text/program_search.h"
#include "text/strings.h"

namespace kvx::check {
namespace {

// A variable defined on one line only whose name is one edit from another
// variable's (two for names of five characters or more after the
// indicator): most likely a misspelling that made a new variable. Names of
// one or two characters after the indicator are too close to each other
// by nature (!X, !Y, !XY) to tell anything.
void checkMisspeltNames(Findings& findings, const ControlFile& c) {
  const VariableTable& t = c.definedTable;
  for (int n = 1; n <= t.count; ++n) {
    const DefinitionLines& lines = c.definitions[static_cast<size_t>(n) - 1];
    if (lines.count != 1) continue;
    const std::string& name = t[n].name;
    for (int m = 1; m <= t.count; ++m) {
      if (m == n) continue;
      const std::string& other = t[m].name;
      const int d = editDistance(name, other);
      const size_t shorter = std::min(name.size(), other.size());
      if ((d == 1 && shorter >= 4) || (d == 2 && shorter >= 6)) {
        addAt(findings, c, lines.first, 1, Code::misspeltVariable,
              "the variable " + name + " is defined on this line only, and its name is " +
                  std::to_string(d) + (d == 1 ? " edit" : " edits") + " from " + other +
                  " (line " + std::to_string(c.definitions[static_cast<size_t>(m) - 1].first.line) +
                  "): a misspelt name makes a new variable");
        break;
      }
    }
  }
}

void checkKeyFrames(Findings& findings, const ControlFile& c) {
  if (!c.frameRangeOk) return;
  const VariableTable& t = c.definedTable;
  const int16_t stop = c.settings.stopFrame;
  for (int n = 1; n <= t.count; ++n) {
    const Variable& v = t[n];
    if (v.kind != VariableKind::keyframed) continue;
    bool keyAtOne = false;
    for (int k = 0; k < v.keyCount; ++k) keyAtOne = keyAtOne || v.keys[k].frame == 1;
    for (const auto& [frame, s] : c.definitions[static_cast<size_t>(n) - 1].keys) {
      if (frame > stop) {
        addAt(findings, c, s, 2, Code::keyAfterStop,
              "the key at frame " + formatInteger(frame) + " lies after the stop frame " +
                  formatInteger(stop) +
                  " and is never reached: the values only move toward it");
      } else if (frame < 1) {
        addAt(findings, c, s, 2, Code::keyBeforeFrameOne,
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

void checkConstantVariables(Findings& findings, const ControlFile& c) {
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
    addAt(findings, c, c.definitions[static_cast<size_t>(n) - 1].first, 1, Code::constantVariable,
          "the keyframed variable " + v.name + " shows the same value " + formatSingle(first) +
              " at every rendered frame, although its keys differ");
  }
}

struct NamedFile {
  const char* command;  // the command that names it
  std::string name;
};

// Names that the DOS name rules bring to another 8.3 form, or refuse.
void checkFileNames(Findings& findings, const ControlFile& c) {
  const RunSettings& r = c.settings;
  const NamedFile files[] = {{".BAT", r.batchFileName},
                             {".000", r.sourceFileName},
                             {".NNN", frameFileName(r, makeFrameContext(1))},
                             {".VAR", r.variableFileName}};
  for (const NamedFile& f : files) {
    const RunName name = runName(f.name);
    const bool refused = name.refused;
    const std::string& shortened = name.form;
    const bool changed = !refused && shortened != upperCase(f.name);
    if (!refused && !changed) continue;
    // A batch or frame file name the rules refuse ends the run, which
    // checkRunFiles tells.
    if (refused && f.command == std::string_view(".BAT")) continue;
    if (refused && f.command == std::string_view(".NNN") &&
        std::any_of(findings.begin(), findings.end(), [](const Finding& earlier) {
          return earlier.code == Code::unableToCreateFrameFile;
        })) {
      continue;
    }
    const ControlStatement* s = c.lastCommand(std::string_view(f.command));
    const std::string what = f.command == std::string_view(".NNN")
                                 ? "the frame file name \"" + f.name + "\" (frame 1)"
                                 : "the name \"" + f.name + "\"";
    const std::string message =
        refused ? what + " is refused by the DOS name rules" +
                      (name.deviceName ? " (a DOS device name)" : "")
                : what + " is shortened to \"" + shortened + "\" by the DOS name rules";
    addAtOrToFile(findings, c, s, 2, refused ? Code::nameRefused : Code::nameShortened, message);
  }
}

// A control file that the run opens under another name than the one given:
// the DOS name rules shorten its own name, so the run reads the file of the
// shortened name, and names the files it writes after it. (A name they
// refuse cannot be opened, which the run's own message tells.)
void checkControlName(Findings& findings, const ControlFile& c) {
  if (c.fromStandardInput) return;
  const std::string& given = c.controlFileName;
  const RunName name = runName(given);
  if (name.refused || name.form == given) return;
  const std::string& path = c.controlFilePath;
  addToFile(findings, c, Code::controlNameChanged,
            "the DOS name rules shorten the control file's name " + given + " to " + name.form +
                ": the run reads " + path.substr(ownNameStart(path)) + " by that name, and writes "
                "the batch file " + runName(c.settings.batchFileName).form);
}

// Frame files in the folder that this run does not write: a renderer or
// an archiver that takes every frame file would take them as well.
void checkStaleFrames(Findings& findings, const ControlFile& c) {
  if (!c.frameRangeOk) return;
  Console quiet = Console::capturing();
  FileTable files(quiet);  // its listings serve every lookup of the folder
  // Each file once, and none that the run reads or writes itself: a frame
  // name that the name rules shorten to an input's or to a rendered
  // frame's name names no file left from another run.
  std::set<std::string> runs;
  auto pathOf = [&](const std::string& name) {
    const Result<ResolvedName> found = files.resolve(name, Purpose::reading);
    return found.ok() && found.value().kind == ResolvedName::Kind::file ? found.value().hostPath
                                                                       : std::string();
  };
  runs.insert(c.controlFilePath);
  runs.insert(pathOf(c.settings.sourceFileName));
  runs.insert(pathOf(c.settings.batchFileName));
  for (size_t f = 0; f < c.frames.rendered.size(); ++f) {
    if (!c.frames.rendered[f]) continue;
    runs.insert(pathOf(frameFileName(c.settings, makeFrameContext(static_cast<int16_t>(f + 1)))));
  }
  std::set<std::string> seen;
  std::vector<std::string> stale;
  for (int16_t frame = 1; frame <= kLastFrame; ++frame) {
    const size_t f = static_cast<size_t>(frame) - 1;
    if (f < c.frames.rendered.size() && c.frames.rendered[f]) continue;
    const std::string path = pathOf(frameFileName(c.settings, makeFrameContext(frame)));
    if (path.empty() || runs.contains(path) || !seen.insert(path).second) continue;
    // The entry as the folder spells it.
    stale.push_back(path.substr(ownNameStart(path)));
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
  addAtOrToFile(findings, c, c.lastCommand(".NNN"), 2, Code::staleFrameFiles, message);
}

// Words the DOS command interpreter knows itself.
const char* const kInternalCommands[] = {"CALL", "CD",   "CHDIR", "CLS",  "COPY", "DEL",
                                         "DIR",  "ECHO", "ERASE", "FOR",  "IF",   "MD",
                                         "MKDIR", "REN", "RENAME", "SET", "TYPE", "RD"};

void checkRenderProgram(Findings& findings, const ControlFile& c) {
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
  const std::string message = "the render command's program \"" + program +
                              "\" is not on PATH (looked for ignoring case)";
  addAtOrToFile(findings, c, c.lastCommand("COMMAND"), 2, Code::programNotFound, message);
}

}  // namespace

void checkRun(Findings& findings, const ControlFile& c) {
  checkMisspeltNames(findings, c);
  checkKeyFrames(findings, c);
  checkConstantVariables(findings, c);
  checkRunFiles(findings, c);
  checkTemplate(findings, c);
  checkControlName(findings, c);
  checkFileNames(findings, c);
  checkStaleFrames(findings, c);
  checkRenderProgram(findings, c);
  checkCommandCase(findings, c);
  checkArchiver(findings, c);
  checkBatchAge(findings, c);
}

}  // namespace kvx::check
