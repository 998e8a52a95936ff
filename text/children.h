// Child processes for a program that runs many at once (kvx-run): starting
// one in a folder of its own, waiting for it, signalling its process group,
// and the guard under which the program waits for its children and for
// the signals that stop it.
//
// Every child is started through one setup (ChildSetup), so what a started
// program inherits is said in one place. Failures come back as the system's
// own words ("No such file or directory"), the reason of a Status, for
// the program's messages.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "text/fault.h"
#include "text/host/posix_only.h"

namespace kvx {

using host::ChildEnd;
using host::ChildId;
using host::ChildSetup;
using host::StopNote;
using host::Wait;

// "exit status 3" or "killed by signal 9".
std::string endText(const ChildEnd& end);

// Starts the child.
Result<ChildId> startChild(const ChildSetup& setup);

// Whether the child has ended, having waited for it as `wait` says.
std::optional<ChildEnd> childEnded(ChildId child, Wait wait);

// Sends `signal` to the child's process group (kill: SIGKILL).
void signalGroup(ChildId group, int signal);
void killGroup(ChildId group);
// SIGTERM: asks the group to end (kvx-run --timeout).
void terminateGroup(ChildId group);

// Runs the child with its standard output in a pipe, keeps all it writes
// in `output` and gives how it ended; a failure when it cannot be started.
Result<ChildEnd> captureOutput(ChildSetup setup, std::string& output);

// While it lives, SIGCHLD and the stop signals are held back except while
// waitForEvent waits, the stop signals are counted instead of ending the
// process, and a broken pipe is a failed write; its end puts back what was
// there before. One at a time in a process.
class StopGuard {
 public:
  StopGuard();
  ~StopGuard();
  StopGuard(const StopGuard&) = delete;
  StopGuard& operator=(const StopGuard&) = delete;

  StopNote note() const;
  // Takes in a stop signal that arrived while the program was busy, so
  // that nothing starts after it; whether one has been received.
  bool stopPending();
  // Sleeps until a child ends, a stop signal arrives or `milliseconds` pass.
  void waitForEvent(int milliseconds);
};

// Whether the descriptor is a terminal, and its columns (0 when it tells
// none), for a progress line.
bool onTerminal(int fd);
int terminalColumns(int fd);

}  // namespace kvx
