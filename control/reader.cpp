/*
 * Reads a control file up to its next meaningful line and leaves that line trimmed, upper-cased
 * and tokenized in ReaderState, where applyCommand picks it up. Blank lines and comments are
 * passed over but still counted.
 */
#include "control/reader.h"

#include <cstdint>

#include "text/console.h"
#include "text/files.h"
#include "text/strings.h"

namespace kvx {

StatementKind readStatement(ReaderState& reader, FileTable& files, int channel,
                            const std::string& variableIndicator, Console& console,
                            FaultStatus& faults) {
  std::string raw;
  for (;;) {
    Result<bool> atEnd = files.atEndOfFile(channel);
    if (!atEnd.ok()) {
      // A failed test or read ends the statements just as a real end of file does; only the
      // recorded fault tells them apart.
      faults.record(atEnd.fault());
      return StatementKind::endOfFile;
    }
    if (atEnd.value()) return StatementKind::endOfFile;
    if (trapped(files.readLine(channel, raw, LineEnds::carriageReturnOrLineFeed), faults)) {
      return StatementKind::endOfFile;
    }
    // Counted apart from lineNumber, which stops at 32767.
    ++reader.linesRead;
    reader.currentLine.assign(trimBlanks(raw));
    upperCaseInPlace(reader.currentLine);
    // Past 32767 lines the 16-bit count overflows: later lines keep 32767.
    add16OrTrap(reader.lineNumber, 1, faults);
    console.progress(".");
    if (reader.currentLine.empty()) continue;
    if (reader.currentLine[0] == '/') {
      if (reader.commentRead) reader.commentRead(reader.linesRead, reader.currentLine);
      continue;
    }

    // Swapping hands over the unaltered line without a copy; raw is not used again before the
    // return.
    if (reader.keepRawLine) reader.rawLine.swap(raw);
    reader.tokenCount = tokenizeLine(reader.currentLine, reader.tokens,
                                     reader.keepRawLine ? &reader.tokenStarts : nullptr);
    const std::string& first = reader.tokens[1];
    if (variableIndicator.size() == 1 && first[0] == variableIndicator[0]) {
      return StatementKind::variableDefinition;
    }
    return StatementKind::command;
  }
}

}  // namespace kvx
