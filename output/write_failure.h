// The one message for a failed write to an output (a frame file, the batch
// file): the run ends with it.
#pragma once

#include <string>
#include <string_view>

#include "text/fault.h"

namespace kvx {

class Console;

// Reports a failed write to an output and ends the run: a console line
// end, then "ERROR: Disk full writing " when the disk or a quota is full
// and "ERROR: Unable to write " otherwise, followed by `file` ("frame file
// ", "batch file ") and the file's name.
Flow reportWriteFailure(Console& console, Fault fault, std::string_view file,
                        const std::string& name);

}  // namespace kvx
