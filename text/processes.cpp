/*
 * Passes child, signal and terminal requests on to the host layer and turns its error numbers into
 * text. captureOutput joins these steps into one blocking run: make a pipe, start the child, read
 * to the end, then collect how it ended.
 */
#include "text/processes.h"

#include "text/host/host.h"

namespace kvx {

std::string endText(const ChildEnd& end) {
  if (end.signal != 0) return "killed by signal " + std::to_string(end.signal);
  return "exit status " + std::to_string(end.exitStatus);
}

bool startChild(const ChildSetup& setup, ChildId& child, std::string& error) {
  const int failed = host::startChild(setup, child);
  if (failed == 0) return true;
  error = host::errorText(failed);
  return false;
}

std::optional<ChildEnd> childEnded(ChildId child, bool block) {
  return host::childEnded(child, block);
}

void signalGroup(ChildId group, int signal) { host::signalGroup(group, signal); }

void killGroup(ChildId group) { host::killGroup(group); }

void terminateGroup(ChildId group) { host::terminateGroup(group); }

bool captureOutput(ChildSetup setup, std::string& output, ChildEnd& end, std::string& error) {
  host::Handle readEnd = host::kNoHandle;
  host::Handle writeEnd = host::kNoHandle;
  if (const int failed = host::makePipe(readEnd, writeEnd); failed != 0) {
    error = host::errorText(failed);
    return false;
  }
  // The setup was passed by value, so this replaces only the local copy's output descriptor.
  setup.output = writeEnd;
  ChildId child = 0;
  // The parent's write end is closed right after the start, whether it worked or not: while it
  // stayed open, the read loop below would never see the end of the pipe.
  const bool started = startChild(setup, child, error);
  (void)host::closeFile(writeEnd);
  if (!started) {
    (void)host::closeFile(readEnd);
    return false;
  }
  output.clear();
  char buffer[65536];
  while (true) {
    const Result<size_t> got = host::readSome(readEnd, buffer, sizeof buffer);
    if (!got.ok() || got.value() == 0) break;
    output.append(buffer, got.value());
  }
  (void)host::closeFile(readEnd);
  // Waiting comes after reading: a child that has filled the pipe blocks until it is drained, so
  // waiting first could hang both.
  end = *host::childEnded(child, true);
  return true;
}

StopGuard::StopGuard() { host::beginStopGuard(); }

StopGuard::~StopGuard() { host::endStopGuard(); }

StopNote StopGuard::note() const { return host::stopNote(); }

bool StopGuard::stopPending() { return host::stopPending(); }

void StopGuard::waitForEvent(int milliseconds) { host::waitForEvent(milliseconds); }

bool onTerminal(int fd) { return host::isTerminal(fd); }

int terminalColumns(int fd) { return host::terminalColumns(fd); }

}  // namespace kvx
