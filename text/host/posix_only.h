// What kvx-run needs of the host, on POSIX only (kvx-run is built for no
// other host): children and their process groups, the stop-signal guard,
// folders, links, whole files and folder watches.
//
// The types here are the host's own; text/children.h and text/folders.h
// hand them on and say what the calls do for the program. A call that can
// fail gives a Status whose fault number says what failed (a rename across
// file systems is "Rename across disks", an entry already there "File
// already exists") and whose reason is the system's own words ("No such
// file or directory").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/fault.h"
#include "text/host/host.h"

namespace kvx::host {

// A started child's process number, which is also its process group's
// when it was started in a group of its own.
using ChildId = int;

// What a child gets besides its program and arguments.
struct ChildSetup {
  std::string program;  // looked up on PATH when it holds no "/"
  std::vector<std::string> arguments;  // after the program's own name
  std::string folder;  // where it runs; empty for the current folder
  bool ownGroup = false;  // a process group of its own (signalGroup)
  // Every signal as a new program expects it (default actions, none
  // blocked); otherwise only a broken pipe is put back to a signal and the
  // rest is inherited (a signal ignored by nohup stays so).
  bool freshSignals = false;
  bool nullInput = false;  // standard input from the null device
  int output = -1;  // standard output goes to this descriptor when given
  int errors = -1;  // standard error likewise
  // The child's whole group dies with this process, however this process
  // ends (SIGKILL included): a keeper process leads the group, runs the
  // program in it, ends as the program ended, and kills the group when
  // this process is gone. It implies ownGroup and freshSignals; a program
  // that cannot be started ends with exit status 127.
  bool dieWithParent = false;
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

// Whether a look at a child waits for it to end.
enum class Wait { no, untilEnded };

// The last stop signal (SIGINT, SIGTERM, SIGHUP) received and how many.
struct StopNote {
  int signal = 0;
  int count = 0;
};

// One entry of a folder listing, with whether it is a symbolic link.
struct FolderEntry {
  std::string name;
  bool link = false;
};

// What the entry at a path is itself, a symbolic link not followed.
enum class OwnKind { missing, link, folder, other };

// What a folder watch reports besides entries added and removed.
enum class Watched { entries, entriesAndWrites };

// A change to a watched folder's entries.
struct FolderChange {
  enum class Kind { added, removed, written, lost };  // lost: changes were dropped
  Kind kind = Kind::added;
  int folder = -1;  // the id watchFolder gave the folder
  std::string name;
};

// The calls stand in a namespace of their own, so that a call of the
// program's that passes one of the types above never finds them by the
// type's namespace instead of its own.
namespace posix {

Result<ChildId> startChild(const ChildSetup& setup);
std::optional<ChildEnd> childEnded(ChildId child, Wait wait);
void signalGroup(ChildId group, int signal);
void killGroup(ChildId group);
// SIGTERM to the group: asks it to end.
void terminateGroup(ChildId group);
Status makePipe(Handle& readEnd, Handle& writeEnd);
void beginStopGuard();
void endStopGuard();
StopNote stopNote();
bool stopPending();
void waitForEvent(int milliseconds);
// The columns of the terminal at `fd`; 0 when it tells none.
int terminalColumns(int fd);

// Appends the folder's entries ("." and ".." left out) to `entries`.
Status listFolder(const std::string& folder, std::vector<FolderEntry>& entries);
Status makeFolder(const std::string& path);
// Replaces the trailing "XXXXXX" of `pathTemplate` to make a new folder.
Status makeUniqueFolder(std::string& pathTemplate);
bool isOwnFolder(const std::string& path);
OwnKind ownKind(const std::string& path);
Status makeLink(const std::string& target, const std::string& path);
// A hard link at `path` to the file at `target`; "File already exists"
// when `path` is taken.
Status makeHardLink(const std::string& target, const std::string& path);
// Sets the file's modification and access times to now, as its file
// system's clock tells it (on NFS the server's).
Status touchNow(const std::string& path);
// The host's boot id (a new one each boot; empty when the host tells
// none), and the start time of a process of this host in clock ticks since
// the boot, as text (empty when no such process runs).
std::string bootId();
std::string processStartTime(long number);
Status removeEntry(const std::string& path);
Status renameEntry(const std::string& from, const std::string& to);
void removeTree(const std::string& path);
// Creates a new file at `path`, which must not exist, for writing.
Result<Handle> createNew(const std::string& path);
// The same where the trailing "XXXXXX" of `pathTemplate` is replaced by a
// name not yet taken.
Result<Handle> createNewUnique(std::string& pathTemplate);
// Opens the file for writing at its end, creating it when it is missing.
Result<Handle> openAppending(const std::string& path);
Status flushToDisk(Handle handle);
// Copies the file at `from` into the open file `to`, whole.
Status copyInto(const std::string& from, Handle to);

// kvx-check's outputs. An existing device or FIFO opened for writing, as
// it is (nothing cut): a FIFO without a reader fails rather than waits,
// and writes then wait as on any device, so that each is whole.
Result<Handle> openDeviceForWriting(const std::string& path);
// Gives the new file `handle` the owner and group of the file at `like`
// where the system allows it (the group alone, else neither), then its
// permission bits, the set-group-id bit among them, which a change of
// owner clears.
void takeOwnership(Handle handle, const std::string& like);

// A watch on folders' entries (inotify on Linux; none elsewhere, where
// openWatch fails): added, removed and written names, read without waiting.
Result<Handle> openWatch();
// The folder's id in the watch.
Result<int> watchFolder(Handle watch, const std::string& folder, Watched what);
void readWatch(Handle watch, std::vector<FolderChange>& changes);

}  // namespace posix
}  // namespace kvx::host
