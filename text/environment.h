// The process's environment variables, read through the host: the values
// the programs' options and checks depend on (TERM, NO_COLOR, TMPDIR,
// COMSPEC, SLURM_CPUS_ON_NODE).
#pragma once

#include <optional>
#include <string>

namespace kvx {

// The variable's value, if it is set (an empty value is set).
std::optional<std::string> environment(const char* name);
// The value, or `otherwise` when the variable is unset or empty.
std::string environmentOr(const char* name, const std::string& otherwise);

}  // namespace kvx
