// Runs a program with its standard output on a pseudo-terminal (raw, so
// that the bytes read back are the bytes written), for the cases of what a
// terminal is shown.
#pragma once

#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace kvx::e2e {

// Runs `program` with `arguments` in a new folder holding `inputs` (no
// subfolders), with LC_ALL set to `locale`; returns what the terminal got.
std::string runOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                          const Files& inputs, const std::string& locale);

}  // namespace kvx::e2e
