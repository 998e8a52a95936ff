// An in-memory kvx-run door (kvx-run/env.h) for tests: a FakeDisk is the
// shared folder as a file server keeps it, with one clock that stamps
// every file and that moves only when a test moves it (or a runner
// pauses); each FakeEnv is one runner on it, with a host, a boot and a
// process of its own and the processes its host runs. Nothing sleeps, so
// the rules of a lease are checked at any age in no time.
//
// Every call of a FakeEnv goes through its `before` seam first, which a
// test uses to slow a call, to let another runner act at that moment, or
// to interleave several runners on threads one call at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "kvx-run/env.h"

namespace kvx::fake {

class FakeDisk {
 public:
  // The file server's clock, in nanoseconds since 1970.
  int64_t clock = 1798012800LL * 1000000000;  // 2027-01-01
  void advanceSeconds(double seconds);

  // Test-side access, by path.
  bool exists(const std::string& path);
  std::string bytesOf(const std::string& path);
  void setModified(const std::string& path, int64_t modified);
  void addFolder(const std::string& path);
  // A symbolic link at `path` (to nothing the fake follows).
  void addLink(const std::string& path);
  // The entries of the folder, sorted.
  std::set<std::string> entriesOf(const std::string& folder);

 private:
  friend class FakeEnv;
  struct File {
    std::string bytes;
    int64_t modified = 0;
    uint64_t links = 0;
  };
  std::mutex mutex_;
  std::map<std::string, uint64_t> names_;  // a file's path to its number
  std::map<uint64_t, File> files_;
  std::set<std::string> folders_;
  std::set<std::string> links_;
  uint64_t nextFile_ = 1;
};

class FakeEnv final : public run::Env {
 public:
  FakeEnv(FakeDisk& disk, std::string host, long process);

  // This runner's identity; its host's running processes, by number, with
  // their start times (this one's among them).
  run::ProcessIdentity identity;
  std::map<long, std::string> processes;
  // This host's wall clock, off the server's by this much.
  int64_t wallOffset = 0;
  // Called before every call, with the call's name and its first path.
  std::function<void(const std::string& call, const std::string& path)> before;
  // A runner that died: its calls change nothing on the disk any more.
  bool dead = false;
  // Calls made so far, by name.
  std::map<std::string, int> calls;

  WholeFile readFile(const std::string& path) override;
  WholeFile readBlocks(const std::string& path,
                       const std::function<void(std::string_view)>& block) override;
  bool writeFile(const std::string& path, std::string_view bytes, NewFile how,
                 std::string& error) override;
  bool hardLink(const std::string& from, const std::string& to, std::string& error) override;
  bool rename(const std::string& from, const std::string& to, std::string& reason) override;
  void remove(const std::string& path) override;
  std::optional<FileLook> look(const std::string& path) override;
  bool touch(const std::string& path, std::string& error) override;
  bool listFolder(const std::string& folder, std::vector<FolderEntry>& entries,
                  std::string& error) override;
  bool makeFolders(const std::string& path, std::string& error) override;
  OwnKind ownKind(const std::string& path) override;
  int64_t wallClock() override;
  int64_t monotonic() override;
  void pause(int milliseconds) override;
  run::ProcessIdentity self() override;
  std::string processStarted(long process) override;
  bool startChild(const ChildSetup& setup, ChildId& child, std::string& error) override;
  std::optional<ChildEnd> childEnded(ChildId child, Wait wait) override;
  void signalGroup(ChildId group, int signal) override;

  // Children started so far, and those that have ended, with how.
  std::vector<ChildSetup> started;
  std::map<ChildId, ChildEnd> ended;

 private:
  void enter(const char* call, const std::string& path);
  bool parentIsFolder(const std::string& path) const;
  FakeDisk& disk_;
};

}  // namespace kvx::fake
