// Child processes for a program that runs many at once (kvx-run): starting
// one in a folder of its own, waiting for it, signalling its process group,
// and the guard under which the program waits for its children and for
// the signals that stop it.
//
// Every child is started through one setup (ChildSetup), so what a started
// program inherits is said in one place. Failures come back as the system's
// own words ("No such file or directory") for the program's messages.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kvx {

// A started child's process number, which is also its process group's
// when it was started in a group of its own.
using ChildId = int;

// What a child gets besides its program and arguments.
struct ChildSetup {
  std::string program;                 // looked up on PATH when it holds no "/"
  std::vector<std::string> arguments;  // after the program's own name
  std::string folder;                  // where it runs; empty for the current folder
  bool ownGroup = false;               // a process group of its own (signalGroup)
  // Every signal as a new program expects it (default actions, none
  // blocked); otherwise only a broken pipe is put back to a signal and the
  // rest is inherited (a signal ignored by nohup stays so).
  bool freshSignals = false;
  bool nullInput = false;  // standard input from the null device
  int output = -1;         // standard output goes to this descriptor when given
  int errors = -1;         // standard error likewise
};

// How a child ended: its exit status, or the signal that ended it.
struct ChildEnd {
  int exitStatus = 0;
  int signal = 0;  // 0 unless a signal ended it
  bool succeeded() const { return signal == 0 && exitStatus == 0; }
  // As a shell gives it: 128 + the signal for one that a signal ended.
  int status() const { return signal != 0 ? 128 + signal : exitStatus; }
  friend bool operator==(const ChildEnd&, const ChildEnd&) = default;
};

// "exit status 3" or "killed by signal 9".
std::string endText(const ChildEnd& end);

// Starts the child; false with `error` set to the system's reason.
bool startChild(const ChildSetup& setup, ChildId& child, std::string& error);

// Whether the child has ended: with `block` waits until it has.
std::optional<ChildEnd> childEnded(ChildId child, bool block);

// Sends `signal` to the child's process group (kill: SIGKILL).
void signalGroup(ChildId group, int signal);
void killGroup(ChildId group);
// SIGTERM: asks the group to end (kvx-run --timeout).
void terminateGroup(ChildId group);

// Runs the child with its standard output in a pipe and keeps all it
// writes in `output`. False with `error` set when it cannot be started.
bool captureOutput(ChildSetup setup, std::string& output, ChildEnd& end, std::string& error);

// The last stop signal (SIGINT, SIGTERM, SIGHUP) received and how many.
struct StopNote {
  int signal = 0;
  int count = 0;
};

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
