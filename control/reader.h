// Reading the control file line by line.
//
// A line ends with CR LF, CR or LF alone, so control files from editors of
// any host read as their lines. Each line is upper-cased, trimmed of
// blanks, counted and shown as one progress dot. Empty lines and lines
// beginning with "/" are skipped; every other line is tokenized and handed
// back as a statement: a variable definition when token 1 begins with the
// variable indicator (compared as a whole, so an indicator of other than one
// character matches no line), a command otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "control/tokens.h"
#include "text/fault.h"

namespace kvx {

class Console;
class FileTable;

// The channel the driver reads the control file on; it is closed before
// any output is opened, so the frame loop's source file reuses the number.
constexpr int kControlChannel = 1;

struct ReaderState {
  int16_t lineNumber = 0;
  std::string currentLine;
  TokenList tokens;
  int16_t tokenCount = 0;
  // Every line read, past the 16-bit count's 32767 too.
  int64_t linesRead = 0;
  // When set (for kvx-check), the statement's line is also kept in rawLine
  // as it was read, before upper-casing and trimming, and the token starts
  // (offsets in currentLine) in tokenStarts.
  bool keepRawLine = false;
  std::string rawLine;
  TokenStarts tokenStarts{};
  // When set (for kvx-check), called with every comment line (upper-cased
  // and trimmed) and its 1-based place in the file.
  std::function<void(int64_t line, const std::string& comment)> commentRead;
};

enum class StatementKind { endOfFile, variableDefinition, command };

// Reads lines from `channel` until one is a statement, or the file ends.
// Read faults are recorded in `faults` and end the reading.
StatementKind readStatement(ReaderState& reader, FileTable& files, int channel,
                            const std::string& variableIndicator, Console& console,
                            FaultStatus& faults);

}  // namespace kvx
