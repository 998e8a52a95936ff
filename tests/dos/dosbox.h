// Runs one command line in a real DOS command interpreter: a headless
// DOSBox whose drive C: is a scratch folder laid out from the given files.
// DOSBox's exit status is 0 whatever the command did, so the evidence is
// the command's standard output, which is redirected into a file on C:.
#pragma once

#include <string>

#include "tests/support/harness.h"

namespace kvx::dos {

struct DosOutcome {
  bool finished = false;  // DOSBox ended on its own before the time limit
  std::string output;     // the command's standard output, as DOS wrote it
  std::string log;        // DOSBox's own console, for failure messages
};

// The dosbox program found on PATH, or empty when this machine has none.
std::string findDosbox();

// Starts `dosbox` on a drive C: holding `drive` (8.3 names) and runs
// `commandLine` there with its output redirected. DOSBox is killed when it
// has not ended within `timeoutSeconds`.
DosOutcome runInDos(const std::string& dosbox, const e2e::Files& drive,
                    const std::string& commandLine, int timeoutSeconds = 30);

}  // namespace kvx::dos
