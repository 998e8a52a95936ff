#include "control/diagnostics.h"

#include "text/console.h"
#include "text/numbers.h"

namespace kvx {
namespace {

void record(DiagnosticLog* log, int16_t lineNumber, DiagnosticClass diagnosticClass,
            std::initializer_list<std::string_view> pieces) {
  if (log == nullptr) return;
  RecordedDiagnostic& entry = log->emplace_back();
  entry.lineNumber = lineNumber;
  entry.diagnosticClass = diagnosticClass;
  for (std::string_view piece : pieces) entry.message += piece;
}

}  // namespace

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
  record(log, lineNumber, DiagnosticClass::warning, pieces);
  reportLineError(console, lineNumber);
  writeMessage(console, pieces);
}

Flow LineReport::error(std::initializer_list<std::string_view> pieces) const {
  record(log, lineNumber, DiagnosticClass::error, pieces);
  reportLineError(console, lineNumber);
  writeMessage(console, pieces);
  return errorsOff ? Flow::goOn : Flow::endRun;
}

Flow LineReport::fatal(std::initializer_list<std::string_view> pieces) const {
  record(log, lineNumber, DiagnosticClass::fatalError, pieces);
  reportLineError(console, lineNumber);
  writeMessage(console, pieces);
  return Flow::endRun;
}

Flow reportRunError(Console& console, std::initializer_list<std::string_view> pieces,
                    DiagnosticLog* log) {
  record(log, 0, DiagnosticClass::fatalError, pieces);
  writeMessage(console, pieces);
  return Flow::endRun;
}

}  // namespace kvx
