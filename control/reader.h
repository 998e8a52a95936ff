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
#include <string>
#include <vector>

#include "control/tokens.h"
#include "text/fault.h"

namespace kvx {

class Console;
class FileTable;

struct ReaderState {
  int16_t lineNumber = 0;
  std::string currentLine;
  TokenList tokens;
  int16_t tokenCount = 0;
  // When set, every line read is also kept here as it was read, before
  // upper-casing and trimming, and the token starts of each statement
  // (offsets in currentLine) in tokenStarts (for kvx-check).
  std::vector<std::string>* rawLines = nullptr;
  TokenStarts tokenStarts{};
};

enum class Statement { endOfFile, variableDefinition, command };

// Reads lines from `channel` until one is a statement, or the file ends.
// Read faults are recorded in `faults` and end the reading.
Statement readStatement(ReaderState& reader, FileTable& files, int channel,
                        const std::string& variableIndicator, Console& console,
                        FaultStatus& faults);

}  // namespace kvx
