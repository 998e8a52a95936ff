#include "kvx-run/env.h"

#include <chrono>
#include <thread>

#include "text/clock.h"
#include "text/machine.h"

namespace kvx::run {
namespace {

class HostEnv final : public Env {
 public:
  WholeFile readFile(const std::string& path) override { return readWholeFile(path); }
  WholeFile readBlocks(const std::string& path,
                       const std::function<void(std::string_view)>& block) override {
    return readInBlocks(path, block);
  }
  bool writeFile(const std::string& path, std::string_view bytes, NewFile how,
                 std::string& error) override {
    return succeeded(writeWholeFile(path, bytes, how), error);
  }
  bool hardLink(const std::string& from, const std::string& to, std::string& error) override {
    return succeeded(makeHardLink(from, to), error);
  }
  bool rename(const std::string& from, const std::string& to, std::string& reason) override {
    const Status renamed = renameEntry(from, to);
    if (!renamed.ok()) reason = renamed.reason();
    return renamed.ok();
  }
  void remove(const std::string& path) override { removeEntry(path); }
  std::optional<FileLook> look(const std::string& path) override { return lookAtFile(path); }
  bool touch(const std::string& path, std::string& error) override {
    return succeeded(touchFile(path), error);
  }
  bool listFolder(const std::string& folder, std::vector<FolderEntry>& entries,
                  std::string& error) override {
    return succeeded(kvx::listFolder(folder, entries), error);
  }
  bool makeFolders(const std::string& path, std::string& error) override {
    return succeeded(kvx::makeFolders(path), error);
  }
  OwnKind ownKind(const std::string& path) override { return kvx::ownKind(path); }
  int64_t wallClock() override { return kvx::wallClock(); }
  int64_t monotonic() override { return monotonicClock(); }
  void pause(int milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
  ProcessIdentity self() override {
    // Asked for once: none of it changes while the process lives.
    static const ProcessIdentity me = [] {
      ProcessIdentity id;
      id.host = machineName();
      id.boot = bootId();
      id.process = processNumber();
      id.started = processStartTime(id.process);
      return id;
    }();
    return me;
  }
  std::string processStarted(long process) override { return processStartTime(process); }
  bool startChild(const ChildSetup& setup, ChildId& child, std::string& error) override {
    const Result<ChildId> started = kvx::startChild(setup);
    if (started.ok()) child = started.value();
    return succeeded(started.status(), error);
  }
  std::optional<ChildEnd> childEnded(ChildId child, Wait wait) override {
    return kvx::childEnded(child, wait);
  }
  void signalGroup(ChildId group, int signal) override { kvx::signalGroup(group, signal); }
};

}  // namespace

Env& hostEnv() {
  static HostEnv env;
  return env;
}

}  // namespace kvx::run
