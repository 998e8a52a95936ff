#include "output/write_failure.h"

#include "control/diagnostics.h"
#include "text/console.h"

namespace kvx {

Flow reportWriteFailure(Console& console, Fault fault, std::string_view file,
                        const std::string& name) {
  console.lineEnd();
  if (fault == Fault::diskFull) {
    return reportRunError(console, {"ERROR: Disk full writing ", file, name});
  }
  return reportRunError(console, {"ERROR: Unable to write ", file, name});
}

}  // namespace kvx
