// How findings show the names and bytes of the run's files.
#pragma once

#include <string>
#include <string_view>

#include "text/console.h"

namespace kvx::check {

// The name of a file as the report shows it, the path a user would type
// from the current folder: `hostPath` relative to the current folder when
// it lies inside it, or when the two share a folder below the root (with
// "../" for each folder to go up); the host path itself otherwise.
std::string displayName(const std::string& hostPath);

// A host file name as the report shows it on `kind`: a name that is UTF-8
// as the host spells it, but for its control bytes (which a terminal would
// act on); any other name as code page 437, as the lines of the run's files
// show.
std::string shownName(std::string_view name, TerminalKind kind = TerminalKind::utf8);

// A relative URI reference for a host path: every byte but the unreserved
// ones and "/" percent-encoded, so that any name's bytes can be recovered.
std::string uriOf(std::string_view path);

// Whether `bytes` are well-formed UTF-8 (no overlong form, no surrogate).
bool isUtf8(std::string_view bytes);

// Bytes as a message shows them: tabs as \t, other control bytes as \xNN.
std::string visible(std::string_view bytes);

// Whether `c` is a control byte (below 32, or 127).
bool isControlByte(char c);

}  // namespace kvx::check
