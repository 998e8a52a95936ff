/*
 * Carries each diagnostic to two places, the optional log and the console, and turns its class
 * into the Flow the caller passes up. Line-bound reports write the heading first; run-bound ones
 * go straight to the message.
 */
#include "control/diagnostics.h"

#include "text/console.h"
#include "text/numbers.h"

namespace kvx {
namespace {

// The text is built at once into an owned string, because the values are views that need not
// outlive the call.
void record(DiagnosticLog* log, int16_t lineNumber, DiagnosticClass diagnosticClass, MessageId id,
            std::initializer_list<std::string_view> values) {
  if (log == nullptr) return;
  RecordedDiagnostic& entry = log->emplace_back();
  entry.lineNumber = lineNumber;
  entry.diagnosticClass = diagnosticClass;
  entry.id = id;
  entry.message = messageText(id, values);
}

}  // namespace

void reportLineError(Console& console, int16_t lineNumber) {
  // Closes the row on which readStatement leaves its progress dots, so the heading starts on a
  // fresh one.
  console.lineEnd();
  console.write("ERROR, LINE");
  console.write(consoleInteger(lineNumber));
  console.lineEnd();
}

void LineReport::warning(MessageId id, std::initializer_list<std::string_view> values) const {
  record(log, lineNumber, DiagnosticClass::warning, id, values);
  reportLineError(console, lineNumber);
  writeMessage(console, id, values);
}

Flow LineReport::error(MessageId id, std::initializer_list<std::string_view> values) const {
  record(log, lineNumber, DiagnosticClass::error, id, values);
  reportLineError(console, lineNumber);
  writeMessage(console, id, values);
  return errorsOff ? Flow::goOn : Flow::endRun;
}

Flow LineReport::fatal(MessageId id, std::initializer_list<std::string_view> values) const {
  record(log, lineNumber, DiagnosticClass::fatalError, id, values);
  reportLineError(console, lineNumber);
  writeMessage(console, id, values);
  return Flow::endRun;
}

Flow reportRunError(Console& console, MessageId id, std::initializer_list<std::string_view> values,
                    DiagnosticLog* log) {
  // Line number 0 marks the entry as bound to no line. ERRORS=OFF is not consulted here.
  record(log, 0, DiagnosticClass::fatalError, id, values);
  writeMessage(console, id, values);
  return Flow::endRun;
}

}  // namespace kvx
