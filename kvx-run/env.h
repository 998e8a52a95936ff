// kvx-run's door to the machine: the files and folders of the shared
// animation folder, the clocks, this host's identity and the child
// processes, behind one interface.
//
// The claims, the records and the dependencies reach the disk and the clock
// only through an Env, so that tests can hand them an in-memory one
// (tests/support/fake_env.h) whose clock moves only when the test moves it
// and whose every call can be slowed or failed, and check the rules of a
// lease without sleeping. hostEnv() is the real one, over text/. Paths are
// host paths; failures come back as false with `error` set to "cannot ...
// PATH: reason", as text/folders.h gives them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/children.h"
#include "text/folders.h"
#include "text/whole_file.h"

namespace kvx::run {

// This process as its host knows it: enough that a claim names no other
// process, even one given the same number later or after a reboot.
struct ProcessIdentity {
  std::string host;
  std::string boot;     // the host's boot id; empty where the host tells none
  long process = 0;
  std::string started;  // the process's start time in the host's own terms
};

class Env {
 public:
  virtual ~Env() = default;

  // Files.
  virtual WholeFile readFile(const std::string& path) = 0;
  // Hands the regular file's bytes to `block` a piece at a time, so that a
  // file of any size costs a buffer, not its size; the fault as readFile
  // gives it, with no bytes.
  virtual WholeFile readBlocks(const std::string& path,
                               const std::function<void(std::string_view)>& block) = 0;
  virtual bool writeFile(const std::string& path, std::string_view bytes, NewFile how,
                         std::string& error) = 0;
  // A second name for the file at `from` (a hard link): atomic, and an
  // error when `to` exists, on a local disk and on NFS alike.
  virtual bool hardLink(const std::string& from, const std::string& to, std::string& error) = 0;
  // Renames `from` to `to`, replacing a file there; `reason` alone.
  virtual bool rename(const std::string& from, const std::string& to, std::string& reason) = 0;
  virtual void remove(const std::string& path) = 0;
  // What one look at the file tells (text/whole_file.h); nullopt for none.
  virtual std::optional<FileLook> look(const std::string& path) = 0;
  // Sets the file's modification time to now as its file system tells the
  // time (on NFS, the server's clock).
  virtual bool touch(const std::string& path, std::string& error) = 0;

  // Folders.
  virtual bool listFolder(const std::string& folder, std::vector<FolderEntry>& entries,
                          std::string& error) = 0;
  virtual bool makeFolders(const std::string& path, std::string& error) = 0;
  // What the entry is itself, a symbolic link not followed.
  virtual OwnKind ownKind(const std::string& path) = 0;

  // Clocks: this host's wall clock and a monotonic one for intervals, in
  // nanoseconds; and a pause of the run for `milliseconds` (a fake one
  // moves its clocks instead).
  virtual int64_t wallClock() = 0;
  virtual int64_t monotonic() = 0;
  virtual void pause(int milliseconds) = 0;

  // Host identity.
  virtual ProcessIdentity self() = 0;
  // The start time of process `process` on this host; empty when none runs.
  virtual std::string processStarted(long process) = 0;

  // Child processes (text/children.h says what they do).
  virtual bool startChild(const ChildSetup& setup, ChildId& child, std::string& error) = 0;
  virtual std::optional<ChildEnd> childEnded(ChildId child, Wait wait) = 0;
  virtual void signalGroup(ChildId group, int signal) = 0;
};

// The real door: this host's disk, clocks and processes.
Env& hostEnv();

}  // namespace kvx::run
