/*
 * Ends the console line, then maps the fault to one of two run errors and returns the Flow that
 * reportRunError gives.
 */
#include "output/write_failure.h"

#include "control/diagnostics.h"
#include "text/console.h"

namespace kvx {

Flow reportWriteFailure(Console& console, Fault fault, std::string_view file,
                        const std::string& name) {
  console.lineEnd();
  if (fault == Fault::diskFull) {
    return reportRunError(console, MessageId::diskFullWriting, {file, name});
  }
  return reportRunError(console, MessageId::unableToWrite, {file, name});
}

}  // namespace kvx
