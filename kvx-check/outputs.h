// Where kvx-check's outputs go.
//
// The table and the plot are each written as text/output_file.h says: to
// a device, a FIFO or standard output directly, through a symbolic link to
// its target, and over a regular file by a new file beside it with its
// mode, owner and group, renamed into place once whole, so that a failure
// leaves the old file as it was; a new file gets 0666 less the umask.
// Neither may land on a file the check reads (the control file, the
// template), however it is named, nor on the other. The report goes to standard output or standard error, and
// every write is checked, the close of standard output included. Every
// failure is told on standard error as "kvx-check: ..." and the caller ends
// with a status other than 0.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "kvx-check/control_file.h"

namespace kvx::check {

// What the file at host path `path` would overwrite that the check reads
// ("the control file", "the template"); empty when nothing.
std::string inputAt(const ControlFile& c, const std::string& path);

// Tells "kvx-check: PATH: refusing to write the WHAT onto INPUT" and gives
// true when the output `what` ("table", "plot") at `path` would land on an
// input, or on `other` (the other output, "" when none).
bool refuseOutput(const ControlFile& c, std::string_view what, const std::string& path,
                  const std::string& other = "");

// Writes `bytes` as the file at `path`; false, told, when that fails.
bool writeOutputFile(const std::string& path, std::string_view bytes);

// Writes `bytes` on `stream` and flushes it; false, told, when that fails.
bool writeStream(std::FILE* stream, std::string_view bytes);

// Closes standard output once everything is written; false, told, when the
// close fails (the last bytes did not reach it).
bool closeStandardOutput();

}  // namespace kvx::check
