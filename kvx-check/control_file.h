// What a control file says, as a run reads it: kvx-check's model.
//
// The control file goes through the run's own reader, commands and variable
// definitions, with every diagnostic of the run recorded rather than only
// printed. Unlike a run, the reading goes on after an error, so that one
// check sees every line. Each statement is handed to the caller as it is
// read, with its line as read and the run's diagnostics of it; what is kept
// afterwards is what the checks of the whole file need (the last line of
// each command, the definition lines of each variable), so that memory
// follows the longest line and not the length of the file. Then the frame
// range is checked and the engine works out every variable's value at every
// frame from 1 to the stop frame, as the frame loop would, and on to the
// last frame (FRAMES=) so that a picture shows what STOP= leaves out.
// Nothing is written: the run's files are only read.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "control/diagnostics.h"
#include "control/settings.h"
#include "control/tokens.h"
#include "engine/variables.h"
#include "text/fault.h"

namespace kvx::check {

// One control-file line that the reader handed on as a statement.
struct ControlStatement {
  int64_t line = 0;  // 1-based: the file's true line, past 32767 too
  bool isDefinition = false;
  std::string text;  // the line as read
  TokenList tokens;
  int16_t tokenCount = 0;
  std::array<size_t, TokenList::kSlots> columns{};  // 1-based, in the line as read
};

// The definition lines of one variable.
struct DefinitionLines {
  int count = 0;
  ControlStatement first;
  // For a keyframed variable: the first line of each key frame, as the
  // run reads the frame, in line order.
  std::vector<std::pair<int16_t, ControlStatement>> keys;
};

// The variables' values at every frame from 1 to the stop frame or, when
// it lies further, the last frame (FRAMES=).
struct FrameValues {
  std::vector<std::vector<float>> values;  // values[frame - 1][variable - 1]
  std::vector<bool> rendered;              // rendered[frame - 1]
};

// A comment of the control file that silences codes: "/ kvx-check:
// disable=KVX123,KVX124" for the next line that is not a comment, or
// "disable-file=" for the whole file.
struct Suppression {
  int64_t commentLine = 0;
  bool wholeFile = false;
  int64_t line = 0;                // the line it silences; 0 when none follows
  std::vector<std::string> codes;  // as written, upper-cased
};

struct ControlFile {
  std::string fileName;          // the control file as the report names it
  bool fromStandardInput = false;
  std::string controlFileName;   // the run's name for it (controlFileNameFor)
  std::string controlFilePath;   // its host path, once opened
  bool opened = false;
  bool baseNameRefused = false;  // opened, but the run refuses its base name
  RunSettings settings;          // after the frame-range check
  bool frameRangeOk = false;
  DiagnosticLog rangeMessages;   // the frame-range check's message, if any
  VariableTable table;           // keys in frame order, values of frame 1
  VariableTable definedTable;    // as the definition lines left it
  std::array<DefinitionLines, kMaxVariables> definitions;  // per variable
  // The last line of each command word, by its place in commandWords().
  std::vector<std::optional<ControlStatement>> lastCommands;
  FrameValues frames;
  std::vector<Suppression> suppressions;

  // The last line of command `word` (without "="), nullptr when none.
  const ControlStatement* lastCommand(std::string_view word) const;
};

// One statement as it is read.
struct StatementRead {
  const ControlFile& file;  // as far as it is read
  const ControlStatement& statement;
  std::span<const RecordedDiagnostic> diagnostics;  // the run's, of this line
  bool runEnds = false;  // a run would end at this line
};
using StatementVisitor = std::function<void(const StatementRead&)>;

// Reads the control file named by `argument` (as the command tail of a run
// names it), in the current folder, as a run started there would, and works
// out the values; `visit` sees every statement. The argument "-" reads it
// from standard input, as a control file named STDIN in the current folder
// (whose default template is STDIN.000). With `text`, the file is opened
// as named but its lines are read from `text` (an editor's unsaved text).
ControlFile readControlFile(const std::string& argument, const StatementVisitor& visit,
                            const std::string* text = nullptr);

// The first frame the run renders, or 0 when it renders none.
int firstRenderedFrame(const ControlFile& c);

}  // namespace kvx::check
