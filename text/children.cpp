#include "text/children.h"

#include "text/host/host.h"
#include "text/host/posix_only.h"

namespace kvx {

std::string endText(const ChildEnd& end) {
  if (end.signal != 0) return "killed by signal " + std::to_string(end.signal);
  return "exit status " + std::to_string(end.exitStatus);
}

Result<ChildId> startChild(const ChildSetup& setup) { return host::posix::startChild(setup); }

std::optional<ChildEnd> childEnded(ChildId child, Wait wait) {
  return host::posix::childEnded(child, wait);
}

void signalGroup(ChildId group, int signal) { host::posix::signalGroup(group, signal); }

void killGroup(ChildId group) { host::posix::killGroup(group); }

void terminateGroup(ChildId group) { host::posix::terminateGroup(group); }

Result<ChildEnd> captureOutput(ChildSetup setup, std::string& output) {
  host::Handle readEnd = host::kNoHandle;
  host::Handle writeEnd = host::kNoHandle;
  if (Status piped = host::posix::makePipe(readEnd, writeEnd); !piped.ok()) return piped;
  setup.output = writeEnd;
  const Result<ChildId> child = startChild(setup);
  (void)host::closeHandle(writeEnd);
  if (!child.ok()) {
    (void)host::closeHandle(readEnd);
    return child.status();
  }
  output.clear();
  char buffer[65536];
  while (true) {
    const Result<size_t> got = host::readSome(readEnd, buffer, sizeof buffer);
    if (!got.ok() || got.value() == 0) break;
    output.append(buffer, got.value());
  }
  (void)host::closeHandle(readEnd);
  return *host::posix::childEnded(child.value(), Wait::untilEnded);
}

StopGuard::StopGuard() { host::posix::beginStopGuard(); }

StopGuard::~StopGuard() { host::posix::endStopGuard(); }

StopNote StopGuard::note() const { return host::posix::stopNote(); }

bool StopGuard::stopPending() { return host::posix::stopPending(); }

void StopGuard::waitForEvent(int milliseconds) { host::posix::waitForEvent(milliseconds); }

bool onTerminal(int fd) { return host::isTerminal(fd); }

int terminalColumns(int fd) { return host::posix::terminalColumns(fd); }

}  // namespace kvx
