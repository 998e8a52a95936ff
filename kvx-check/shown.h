// How findings show the names and bytes of the run's files.
#pragma once

#include <string>
#include <string_view>

namespace kvx::check {

// The name of a file as the report shows it: `hostPath` relative to the
// current folder when it lies inside it.
std::string displayName(const std::string& hostPath);

// Bytes as a message shows them: tabs as \t, other control bytes as \xNN.
std::string visible(std::string_view bytes);

// Whether `c` is a control byte (below 32, or 127).
bool isControlByte(char c);

}  // namespace kvx::check
