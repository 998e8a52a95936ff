#include "control/diagnostics.h"

#include "text/console.h"
#include "text/numbers.h"

namespace kvx {

void reportLineError(Console& console, int16_t lineNumber) {
  console.lineEnd();
  console.write("ERROR, LINE");
  console.write(consoleInteger(lineNumber));
  console.lineEnd();
}

void writeMessage(Console& console, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) console.write(piece);
  console.lineEnd();
}

void LineReport::warning(std::initializer_list<std::string_view> pieces) const {
  reportLineError(console, lineNumber);
  writeMessage(console, pieces);
}

Flow LineReport::error(std::initializer_list<std::string_view> pieces) const {
  reportLineError(console, lineNumber);
  writeMessage(console, pieces);
  return errorsOff ? Flow::goOn : Flow::endRun;
}

Flow LineReport::fatal(std::initializer_list<std::string_view> pieces) const {
  reportLineError(console, lineNumber);
  writeMessage(console, pieces);
  return Flow::endRun;
}

Flow reportRunError(Console& console, std::initializer_list<std::string_view> pieces) {
  writeMessage(console, pieces);
  return Flow::endRun;
}

}  // namespace kvx
