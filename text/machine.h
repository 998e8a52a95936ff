// Which machine and process this is, and whether another process still
// runs here: for claims that processes on several hosts sharing one folder
// leave on the frames they render (kvx-run).
#pragma once

#include <string>

namespace kvx {

std::string machineName();
long processNumber();
// Whether a process of that number runs on this machine.
bool processRuns(long number);
// This boot of the machine (empty where the host tells none), and when a
// process of this machine started, in the host's terms (empty when none
// of that number runs): a process number reused later has another.
std::string bootId();
std::string processStartTime(long number);

}  // namespace kvx
