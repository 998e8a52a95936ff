// A program's own output file, written as a careful program writes it:
// kvx-check's table and plot, and its repair of a control file.
//
// What the name reaches decides how. A device or a FIFO is written to
// directly, never replaced and never waited for (a FIFO without a reader
// is a failure), and so is standard output when the name reaches it
// (/dev/stdout). A symbolic link is followed: its target is written, and
// the link stays. A regular file is replaced whole: a new file made beside
// it takes its permission bits and, where the system allows, its owner,
// group and set-group-id bit, and is renamed over it once written and on
// the disk, so that a failure leaves the old file as it was; one this
// process may not write is refused, as the rename would get around its
// permission. A new file gets 0666 less the umask. POSIX only.
#pragma once

#include <string>
#include <string_view>

#include "text/fault.h"

namespace kvx {

// What to do with a regular file that has other hard links.
enum class OtherLinks {
  replace,  // replace the name given; the other names keep the old bytes
  inPlace,  // write the file itself, so that every name shows the new bytes
};

// Writes `bytes` as the output at the host path `path`. With
// OtherLinks::inPlace a file with other hard links is written in place, the
// whole new text ready first, and cut to its length; a write that fails
// there puts `old` (the file's bytes as they were) back as far as it can.
Status writeOutputFile(const std::string& path, std::string_view bytes,
                       OtherLinks links = OtherLinks::replace, std::string_view old = {});

}  // namespace kvx
