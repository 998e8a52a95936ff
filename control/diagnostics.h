// How the run reports what is wrong with its control file and other files.
//
// A line-bound diagnostic stands under the heading "ERROR, LINE n" (warnings
// too) and is one console line: a message of control/messages.h. Its class decides whether
// the run goes on: a warning always, an error only under ERRORS=OFF, a fatal
// error never. Ending the run is returned as a value (Flow::endRun, declared
// in text/fault.h) that every caller passes up to the driver.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "control/messages.h"
#include "text/fault.h"

namespace kvx {

class Console;

enum class DiagnosticClass { warning, error, fatalError };

// Writes the heading: a console line end, "ERROR, LINE", the line number in
// the console integer form, a line end.
void reportLineError(Console& console, int16_t lineNumber);

// A record of the diagnostics reported, for a program that shows them in
// its own form (kvx-check); the run itself keeps none. A run-bound message
// has the line number 0.
struct RecordedDiagnostic {
  int16_t lineNumber = 0;
  DiagnosticClass diagnosticClass = DiagnosticClass::error;
  MessageId id = MessageId::commandExpected;
  std::string message;  // as the console line shows it
};
using DiagnosticLog = std::vector<RecordedDiagnostic>;

// Where a diagnostic of the line being handled goes, and what decides its
// outcome. `errorsOff` is the setting as it stands when the line is handled.
struct LineReport {
  Console& console;
  int16_t lineNumber;
  bool errorsOff;
  DiagnosticLog* log = nullptr;  // also records each diagnostic when set

  // Heading and message; the line's handling goes on.
  void warning(MessageId id, std::initializer_list<std::string_view> values = {}) const;
  // Heading and message; endRun unless errorsOff.
  Flow error(MessageId id, std::initializer_list<std::string_view> values = {}) const;
  // Heading and message; always endRun.
  Flow fatal(MessageId id, std::initializer_list<std::string_view> values = {}) const;
};

// A run-bound fatal error: the message where the cursor stands, no heading.
Flow reportRunError(Console& console, MessageId id,
                    std::initializer_list<std::string_view> values = {},
                    DiagnosticLog* log = nullptr);

}  // namespace kvx
