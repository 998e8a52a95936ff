// kvx-check: reads a control file exactly as a run does and finds what the
// run would take in silence.
//
// The control file goes through the run's own reader, commands and
// variable definitions, with every diagnostic recorded rather than only
// printed; then the frame range is checked and the engine works out every
// variable's value at every frame from 1 to the stop frame, as the frame
// loop would. Nothing is written: the run's files are only read (the source
// file, the names of existing frame files). The values go on past the stop
// frame to the last frame, as the advance would, so that the picture shows
// what STOP= leaves out. Unlike a run, the reading goes
// on after an error, so that one check shows every problem of the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "control/diagnostics.h"
#include "control/settings.h"
#include "control/tokens.h"
#include "engine/variables.h"

namespace kvx::check {

enum class Severity { note, warning, error };

struct Finding {
  std::string file;    // as the report names it
  int line = 0;        // 1-based; 0 when the finding has no line
  int column = 0;      // 1-based byte column in the line as read
  Severity severity = Severity::warning;
  std::string message;
  std::string text;    // the line as read, for the caret display
  // For a message that a run prints too: that message as the run prints it
  // (the report may add to it); empty for the check's own findings.
  std::string runMessage;
};

// One control-file line that the reader handed on as a statement.
struct Statement {
  int line = 0;
  bool isDefinition = false;
  TokenList tokens;
  int16_t tokenCount = 0;
  std::array<size_t, TokenList::kSlots> columns{};  // 1-based, in the line as read
};

// The variables' values at every frame from 1 to the stop frame or, when
// it lies further, the last frame (FRAMES=).
struct FrameValues {
  std::vector<std::vector<float>> values;  // values[frame - 1][variable - 1]
  std::vector<bool> rendered;              // rendered[frame - 1]
};

struct Check {
  std::string fileName;              // the control file as the report names it
  std::string controlFileName;       // the run's name for it (upper case, ".KVX")
  std::vector<std::string> lines;    // every line as read
  std::vector<Statement> statements;
  RunSettings settings;              // after the frame-range check
  bool frameRangeOk = false;
  VariableTable table;               // keys in frame order, values of frame 1
  VariableTable definedTable;        // as the definition lines left it
  std::vector<int> definitionLines[kMaxVariables];  // per variable, its lines
  FrameValues frames;
  std::vector<Finding> findings;
  bool opened = false;
};

// Checks the control file named by `argument` (as the command tail of a
// run would name it), in the current folder, as a run started there would
// read it. Findings are in line order, the run's own diagnostics first on
// each line.
Check checkControlFile(const std::string& argument);

// The name of a file as the report shows it: `hostPath` relative to the
// current folder when it lies inside it.
std::string displayName(const std::string& hostPath);

}  // namespace kvx::check
