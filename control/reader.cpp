#include "control/reader.h"

#include <cstdint>

#include "text/console.h"
#include "text/files.h"
#include "text/strings.h"

namespace kvx {

Statement readStatement(ReaderState& reader, FileTable& files, int channel,
                        const std::string& variableIndicator, Console& console,
                        FaultStatus& faults) {
  std::string raw;
  for (;;) {
    Result<bool> atEnd = files.atEndOfFile(channel);
    if (!atEnd.ok()) {
      faults.record(atEnd.fault());
      return Statement::endOfFile;
    }
    if (atEnd.value()) return Statement::endOfFile;
    if (!trap(files.readLine(channel, raw, LineEnds::carriageReturnOrLineFeed), faults)) {
      return Statement::endOfFile;
    }
    if (reader.rawLines != nullptr) reader.rawLines->push_back(raw);

    upperCaseInPlace(raw);
    reader.currentLine.assign(trimBlanks(raw));
    // The count is 16-bit: past 32767 lines the addition overflows and is
    // trapped, so later lines keep the number 32767.
    if (reader.lineNumber < INT16_MAX) {
      ++reader.lineNumber;
    } else {
      faults.record(Fault::overflow);
    }
    console.write(".");
    if (reader.currentLine.empty() || reader.currentLine[0] == '/') continue;

    reader.tokenCount = tokenizeLine(reader.currentLine, reader.tokens,
                                     reader.rawLines != nullptr ? &reader.tokenStarts : nullptr);
    const std::string& first = reader.tokens[1];
    if (variableIndicator.size() == 1 && first[0] == variableIndicator[0]) {
      return Statement::variableDefinition;
    }
    return Statement::command;
  }
}

}  // namespace kvx
