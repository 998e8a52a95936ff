// Folders, links and whole files by host path, for a program that builds
// folders of its own (kvx-run's scratch folders and records).
//
// Every call that can fail gives a Status whose message is "cannot ...
// PATH: " and the system's reason, the form of kvx-run's messages; a caller
// that says more itself takes the reason alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/fault.h"
#include "text/host/posix_only.h"

namespace kvx {

using host::FolderChange;
using host::FolderEntry;
using host::OwnKind;
using host::Watched;

// Appends the folder's entries ("." and ".." left out) to `entries`.
Status listFolder(const std::string& folder, std::vector<FolderEntry>& entries);

// Makes the folder (its parent must exist).
Status makeFolder(const std::string& path);
// Makes the folder and every missing folder above it.
Status makeFolders(const std::string& path);
// Makes a new folder of a unique name in `parent`, starting with `prefix`,
// and gives its path.
Status makeUniqueFolder(const std::string& parent, const std::string& prefix, std::string& path);
// Whether `path` is a folder itself (a symbolic link to one is not).
bool isOwnFolder(const std::string& path);
// What the entry at `path` is itself, a symbolic link not followed.
OwnKind ownKind(const std::string& path);

// Makes a symbolic link at `path` that holds `target`. An entry already
// there is an error (refuse), is left as it is (keep) or is removed first
// (replace).
enum class LinkExisting { refuse, keep, replace };
Status makeLink(const std::string& target, const std::string& path, LinkExisting existing);
// A hard link at `path` to the file at `target`; an entry there already
// is an error ("File already exists").
Status makeHardLink(const std::string& target, const std::string& path);
// Sets the file's modification time to now, as its file system's clock
// (a file server's) tells it.
Status touchFile(const std::string& path);
// Holds an exclusive lock on the file at `path` from now until the process
// ends (and the keepers of its commands, which share the open file, with
// it: children.h); the system releases it however they end.
Status holdLockOn(const std::string& path);
// Whether another process holds a lock on the file at `path` now; false
// when it cannot be opened or its file system has no locks.
bool lockedByOthers(const std::string& path);
// Removes the entry (a link, never its target); a missing one is no error.
void removeEntry(const std::string& path);
// Renames `from` to `to`, replacing a file there.
Status renameEntry(const std::string& from, const std::string& to);
// Creates or truncates a file for a child's output; closeOutput once the
// child has it.
Result<int> openOutput(const std::string& path);
void closeOutput(int handle);
// A log that lines are added to: emptied first (fresh) or kept and added
// to (adding); created when missing. closeFile when done.
enum class LogStart { fresh, adding };
Result<int> openLog(const std::string& path, LogStart start);
// Writes all of `bytes` to an open file, and closes one: a failure of
// either is the disk's ("Disk full", "Device I/O error") with its words.
Status writeToFile(int handle, std::string_view bytes);
Status closeFile(int handle);
// Removes the folder and everything in it, following no link.
void removeTree(const std::string& path);

// Moves the file at `from` to `to`, replacing a file there: by rename, or
// where `from` is on another file system, by a copy made in `temporary`
// (a folder on the file system of `to`) and renamed into place, so that
// `to` is never half written.
Status moveWhole(const std::string& from, const std::string& to, const std::string& temporary);

// Makes the file at `to` (replacing an entry there) a copy of the regular
// file at `from` with its permission bits: a clone sharing its blocks
// where the file system makes one (copy on write), else a copy of the
// bytes, written under a temporary name beside `to` and renamed into
// place.
Status cloneFile(const std::string& from, const std::string& to);

// Tells what changes in folders, as they happen, at a cost in the changes
// and not in the folders' size. Where the host has no such thing, open
// fails and the caller lists the folders instead.
class FolderWatch {
 public:
  FolderWatch() = default;
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  bool open();
  bool isOpen() const { return handle_ >= 0; }
  // Watches the entries added to and removed from `folder` and, as `what`
  // says, the files written in it; the folder's id, or -1.
  int watch(const std::string& folder, Watched what);
  // Appends what changed since the last call.
  void changes(std::vector<FolderChange>& changes);

 private:
  int handle_ = -1;
};

// How a new whole file comes about.
enum class NewFile {
  exclusive,  // created at `path`, which must not exist yet
  replacing,  // written under a unique name beside it, flushed to the disk and
              // renamed over `path`, so readers see the old file or the new one
};
// Writes `bytes` as the file at `path`.
Status writeWholeFile(const std::string& path, std::string_view bytes, NewFile how);

// Writes `bytes` over the existing file at `path` as a new whole file with
// its permission bits, made beside it and put in its place once written, so
// that readers see the old bytes or the new ones and a failure leaves the
// old file as it was.
Status rewriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace kvx
