#include "text/hints.h"

#include <cstdio>

#include "text/fault.h"
#include "text/names.h"
#include "text/program_search.h"
#include "text/strings.h"

namespace kvx {

void giveHint(const Hints& hints, std::string_view text) {
  if (!hints.shown || text.empty()) return;
  std::string line = "kvx: hint: ";
  line += text;
  line += '\n';
  // Standard error takes what it can; a hint that cannot be written is
  // no failure of the run.
  (void)std::fwrite(line.data(), 1, line.size(), stderr);
  (void)std::fflush(stderr);
}

std::string controlFileHint(const std::string& controlFileName, Fault fault) {
  const std::string own = controlFileName.substr(ownNameStart(controlFileName));
  const size_t point = own.find('.');
  const std::string stem = own.substr(0, point);
  const std::string extension = point == std::string::npos ? "" : own.substr(point + 1);
  if (fault == Fault::badFileName) {
    if (isDeviceName(own)) {
      return own + " is no DOS file name (" + stem +
             " names a DOS device); rename it, for example to " + stem + "_" +
             (extension.empty() ? "" : "." + extension);
    }
    // A suggestion only where the name holds nothing else the rules or
    // the batch file would refuse.
    bool plain = true;
    for (char c : stem + extension) {
      plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-');
    }
    if (plain && stem.size() > 8 && point != std::string::npos &&
        own.find('.', point + 1) == std::string::npos) {
      const Result<std::string> made = shortenPart(stem);
      const std::string suggested = stem.substr(0, 8) + "." + extension.substr(0, 3);
      if (!made.ok() || !shortenPart(suggested).ok()) return {};
      return own + " is no DOS name (at most 8 characters before the point: the rules make " +
             stem + " into " + made.value() + ", and ." + extension +
             " a second point); rename it, for example to " + suggested;
    }
    return {};
  }
  if (fault == Fault::fileNotFound) {
    const Result<std::string> read = shortenPart(own);
    if (!read.ok() || read.value() == upperCase(own)) return {};
    return "the DOS rules read " + own + " as " + read.value() +
           " (at most 8 characters before the point and 3 after it), and no file of that " +
           "name is there; rename the file, for example to " + read.value();
  }
  return {};
}

std::string archiverNotFoundHint() {
  const std::string bundled = bundledFolder();
  return "pkzip was not found on PATH or in " +
         (bundled.empty() ? std::string("kvx's libexec/kvx folder") : bundled);
}

}  // namespace kvx
