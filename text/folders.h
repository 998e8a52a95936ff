// Folders, links and whole files by host path, for a program that builds
// folders of its own (kvx-run's scratch folders and records).
//
// Every call that can fail gives false with `error` set to "cannot ... PATH:
// " and the system's reason, the form of kvx-run's messages; renameEntry
// and openOutput, whose callers say more, give the reason alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvx {

// One entry of a folder listing, with whether it is a symbolic link.
struct FolderEntry {
  std::string name;
  bool link = false;
};

// Appends the folder's entries ("." and ".." left out) to `entries`.
bool listFolder(const std::string& folder, std::vector<FolderEntry>& entries, std::string& error);

// Makes the folder (its parent must exist).
bool makeFolder(const std::string& path, std::string& error);
// Makes the folder and every missing folder above it.
bool makeFolders(const std::string& path, std::string& error);
// Makes a new folder of a unique name in `parent`, starting with `prefix`,
// and gives its path.
bool makeUniqueFolder(const std::string& parent, const std::string& prefix, std::string& path,
                      std::string& error);
// Whether `path` is a folder itself (a symbolic link to one is not).
bool isOwnFolder(const std::string& path);
// What the entry at `path` is itself, a symbolic link not followed.
enum class OwnKind { missing, link, folder, other };
OwnKind ownKind(const std::string& path);

// Makes a symbolic link at `path` that holds `target`. An entry already
// there is an error (refuse), is left as it is (keep) or is removed first
// (replace).
enum class LinkExisting { refuse, keep, replace };
bool makeLink(const std::string& target, const std::string& path, LinkExisting existing,
              std::string& error);
// A hard link at `path` to the file at `target`; an entry there already
// is an error.
bool makeHardLink(const std::string& target, const std::string& path, std::string& error);
// Sets the file's modification time to now, as its file system's clock
// (a file server's) tells it.
bool touchFile(const std::string& path, std::string& error);
// Removes the entry (a link, never its target); a missing one is no error.
void removeEntry(const std::string& path);
// Renames `from` to `to`, replacing a file there.
bool renameEntry(const std::string& from, const std::string& to, std::string& reason);
// Creates or truncates a file for a child's output; closeOutput once the
// child has it.
bool openOutput(const std::string& path, int& handle, std::string& reason);
void closeOutput(int handle);
// Removes the folder and everything in it, following no link.
void removeTree(const std::string& path);

// Moves the file at `from` to `to`, replacing a file there: by rename, or
// where `from` is on another file system, by a copy made in `temporary`
// (a folder on the file system of `to`) and renamed into place, so that
// `to` is never half written. False with `reason` set.
bool moveWhole(const std::string& from, const std::string& to, const std::string& temporary,
               std::string& reason);

// A change to a watched folder's entries.
struct FolderChange {
  enum class Kind { added, removed, written, lost };  // lost: changes were dropped
  Kind kind = Kind::added;
  int folder = -1;  // the id watch() gave the folder
  std::string name;
};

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
  // Watches the entries added to and removed from `folder` and, with
  // `writes`, the files written in it; the folder's id, or -1.
  int watch(const std::string& folder, bool writes);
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
bool writeWholeFile(const std::string& path, std::string_view bytes, NewFile how,
                    std::string& error);

// Writes `bytes` over the existing file at `path` as a new whole file with
// its permission bits, made beside it and put in its place once written, so
// that readers see the old bytes or the new ones and a failure leaves the
// old file as it was.
bool rewriteWholeFile(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace kvx
