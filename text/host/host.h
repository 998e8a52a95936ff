// The only interface that differs per host operating system.
//
// Everything above it speaks in the program's terms (channels, DOS-style
// names, the console); this layer speaks in host paths and handles. Each
// call reports failure as a Status so that callers never look at errno;
// what kvx-run alone needs is in text/host/posix_only.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/ascii.h"
#include "text/fault.h"

namespace kvx::host {

// Standard output, where the console writes.
constexpr int kStandardOutput = 1;

bool isTerminal(int fd);
// Whether a terminal takes UTF-8, so that the console turns its code page
// 437 bytes into UTF-8 first. Never so where writeConsole shows those bytes
// as code page 437 itself.
bool localeIsUtf8();

// Writes console bytes to file descriptor `fd`: unchanged to a file or a
// pipe (no line end is translated), and on a terminal so that they show as
// the characters they stand for. False when the output takes no more.
bool writeConsole(int fd, std::string_view bytes);

// The current directory as the host spells it, without a trailing separator
// (except for the root).
std::string currentDirectory();
// Makes `path` the current directory: "Path not found" when it is no
// directory that can be entered.
Status changeDirectory(const std::string& path);

#ifdef _WIN32
// The path separator of host paths.
constexpr char kSeparator = '\\';
// Whether the host's own lookup of a name ignores case, so that a name part
// is used as it is spelled and directories are never listed to find it.
constexpr bool kNamesIgnoreCase = true;
// The separator between the folders of a PATH value.
constexpr char kSearchPathSeparator = ';';
#else
constexpr char kSeparator = '/';
constexpr bool kNamesIgnoreCase = false;
constexpr char kSearchPathSeparator = ':';
#endif

// Whether two host paths name the same file: equal bytes, or equal but for
// ASCII case where the host's names ignore case.
inline bool samePath(std::string_view a, std::string_view b) {
  if constexpr (!kNamesIgnoreCase) return a == b;
  return equalIgnoringCase(a, b);
}

// Whether the drive letter `letter` ("A" to "Z", either case) names a drive
// of this host; never so on a host without drives.
bool driveExists(char letter);

// Where a name starts: a current directory, or the root above it.
enum class From { currentDirectory, root };

// The host directory a name starts from: with `drive` '\0' the current
// directory or the root of the current drive; with a drive letter (one that
// driveExists) that drive's current directory or its root.
std::string startDirectory(char drive, From from);

// The length of the root that begins a host path ("/", "C:\"), which ".."
// never climbs above; 0 for a relative path.
size_t rootLength(std::string_view path);

// The names in a host directory; empty when it cannot be listed.
std::vector<std::string> listDirectory(const std::string& directory);

enum class EntryType { missing, file, directory, other };
EntryType entryType(const std::string& path);
struct FileIdentity;
// The same, and the identity of what is found, taken by the same look when
// the host allows it.
EntryType entryType(const std::string& path, std::optional<FileIdentity>& identity);

// When a file or folder was last modified, as finely as the host tells.
struct ModifiedTime {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  friend bool operator==(const ModifiedTime&, const ModifiedTime&) = default;
};
// Following symbolic links; nullopt when there is nothing at `path`.
std::optional<ModifiedTime> modifiedTime(const std::string& path);
// This machine's network name, this process's number, and whether a
// process of the given number runs on this machine.
std::string machineName();
long processNumber();
bool processRuns(long number);
// Whether there is an entry at `path`, a symbolic link whose target is
// missing among them.
bool entryExists(const std::string& path);

// A host file handle (a C runtime descriptor on Windows); -1 when closed.
using Handle = int;
constexpr Handle kNoHandle = -1;
constexpr Handle kStandardInput = 0;

// Opens a regular file for reading. Anything else (a folder, a FIFO, a
// device) is "Path/File access error" at once: the open never waits for a
// writer or reads without end. `identity` gets the opened file's identity.
Result<Handle> openExisting(const std::string& path, std::optional<FileIdentity>& identity);
// Creates the file or truncates the existing one.
Result<Handle> createOrReplace(const std::string& path);
// Opens the file for writing without truncating it, creating it when it is
// missing; the caller checks its identity before cutting it (truncateTo).
// A FIFO without a reader is refused rather than waited for.
Result<Handle> openInPlace(const std::string& path);
// Creates a new, empty file in `directory` to be put in place whole by
// placeTemporary, without a name, where the host and the file system allow
// it: nothing is left of it if the process dies while writing it. Gives
// kNoHandle where they do not. `like`, when given, is the file being
// replaced, whose permission bits the new file takes.
Result<Handle> createUnnamed(const std::string& directory, const FileIdentity* like);
// The same, under a name of the program's own that no DOS-style name can
// spell (it begins with "."), stored in `temporaryPath`.
Result<Handle> createTemporary(const std::string& directory, const FileIdentity* like,
                               std::string& temporaryPath);
// A new, empty file in `directory` for the program's own scratch bytes,
// open for reading and writing: without a name where the host allows it
// (`temporaryPath` left empty), otherwise under a temporary name as
// createTemporary gives, which the caller removes when done.
Result<Handle> createScratch(const std::string& directory, std::string& temporaryPath);
// What the caller last saw at the place a new file goes to.
enum class InPlace : uint8_t { nothing, file };
// Closes a file from createUnnamed (`temporaryPath` empty) or
// createTemporary and puts it at `to`, replacing what is there: a named
// one by renaming it over, an unnamed one by removing what is there and
// naming it (so `to` may be absent for a moment, but is never half
// written). On failure the new file is gone: the close's fault, "Disk
// full" when the folder has no room for the name, "Device I/O error"
// otherwise. With `sparesHeld`, a file that appeared at `to` where
// `seen` said nothing was (or after the one seen was removed) and that
// another process holds (holdLock) is not replaced: "Permission denied".
Status placeTemporary(Handle handle, const std::string& temporaryPath, const std::string& to,
                      InPlace seen, bool sparesHeld = false);
// Renames `from` to `to`, replacing `to`; "Path/File access error" on failure.
Status renameReplacing(const std::string& from, const std::string& to);
void removeFile(const std::string& path);
// Whether the file may be written by this process (a read-only file not).
bool mayWrite(const std::string& path);
// Cuts an open file to `size` bytes.
Status truncateTo(Handle handle, uint64_t size);
// Takes an exclusive lock on the whole open file without waiting for it
// (flock on POSIX, LockFileEx on Windows). It lasts until the handle is
// closed and the system releases it however the process ends; nothing is
// left on disk. "Permission denied" when another open of the file holds
// it; a file system without locks leaves the file unlocked.
Status lockExclusive(Handle handle);
// Holds the file open on `handle` for this process: an exclusive advisory
// lock (flock on POSIX) taken by a handle of its own, which outlives
// closing `handle` and which the caller closes to let go. The system
// releases it however the process ends, and nothing is left on disk.
// "Permission denied" when another process holds the file; kNoHandle when
// the host or the file system keeps no such lock (on Windows a lock would
// keep the archiver from reading the file), or no handle is left.
Result<Handle> holdLock(Handle handle);
// The same for the regular file at `path`, on an open of its own that is
// the hold: `opened` gets the file's identity. `moved` is set when the
// file held is no longer the one at `path` (another process has just put
// a new one there), and then nothing is held. kNoHandle also when the
// file cannot be opened or is no regular file.
Result<Handle> holdFileAt(const std::string& path, std::optional<FileIdentity>& opened,
                          bool& moved);
// Bytes read (0 at the end of the file), or the fault. A read that a signal
// interrupts is retried unless the run has been interrupted (see
// interruptSignal), so that Ctrl-C also ends a read from the keyboard.
Result<size_t> readSome(Handle handle, char* buffer, size_t capacity);
// Writes everything: "Disk full" when the disk or a quota is full, "Device
// I/O error" for any other failure, with the system's words as the reason.
Status writeAll(Handle handle, const char* bytes, size_t count);
// Moves the handle's place for the next read or write to `offset` bytes
// from the start.
Status seekTo(Handle handle, uint64_t offset);
// Closes the handle; a failure that the close reports (a network file
// system can report a write it could not make) is "Disk full" or "Device
// I/O error" as for writeAll. A closed handle (kNoHandle) is no failure.
Status closeHandle(Handle handle);

// Which file a path or a handle reaches, however it is named (links,
// symbolic links, other spellings of its folder): device and inode on
// POSIX, volume serial number and file index on Windows.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool regular = false;  // a regular file (not a device, FIFO or folder)
  uint32_t permissions = 0;  // POSIX permission bits (0 where the host has none)
  // The file's stamp, taken by the same look: its size and its modification
  // and change times in nanoseconds, when the host tells all of them
  // (`stamped`; the change time is the inode's, which every write and
  // every change of the times moves).
  bool stamped = false;
  uint64_t size = 0;
  int64_t modified = 0;
  int64_t changed = 0;
  uint64_t links = 0;  // hard links to the file
  friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.volume == b.volume && a.index == b.index;
  }
};
// The identity of the file at `path` (following symbolic links); nullopt
// when there is none.
std::optional<FileIdentity> identityOf(const std::string& path);
std::optional<FileIdentity> identityOf(Handle handle);
// The clock that the file system's change times come from, in nanoseconds
// since 1970.
int64_t wallClock();

// The host's side of text/guard.h, which says what they do.
void prepareProcess();
int interruptSignal();

// The value of an environment variable, if it is set.
std::optional<std::string> environment(const char* name);
// Sets an environment variable of this process, which the programs it
// starts inherit; false when the host refuses it.
bool setEnvironment(const char* name, const std::string& value);

// Whether `path` names a program this process may start: a regular file it
// may execute (on Windows, a regular file whose name ends in .EXE, .COM or
// .BAT, in any case).
bool isProgram(const std::string& path);
// The name endings the host's command lookup tries after a program word
// that has none ("" first): none but "" on POSIX.
const std::vector<std::string_view>& programEndings();
// The folder that holds the running program's own file, as a host path
// without a trailing separator; empty when the host cannot tell.
std::string programFolder();

// Starts `program` with `arguments`, waits until it returns and gives its
// exit status (128 + the signal for one that a signal ended); a program
// that cannot be started is a fault. On POSIX hosts the program runs in a
// process group of its own: an interrupting signal received while waiting
// is passed on to the whole group (the interpreter and what it started),
// and the wait goes on until every process of the group has ended, for
// kArchiverGraceMilliseconds at most, after which the group is killed. On
// Windows the program parses its own command line: it is the quoted
// program name followed by each argument, as it is, after a blank.
constexpr int kArchiverGraceMilliseconds = 5000;
Result<int> runProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace kvx::host

namespace kvx::host {

// Symbolic and hard links (host/links.cpp, the same on every host).
// Whether the entry at `path` is itself a symbolic link.
bool isSymbolicLink(const std::string& path);
// Whether `path` is a regular file with more than one hard link.
bool hasOtherLinks(const std::string& path);
// The path with every link in it followed, as far as it exists; empty when
// it cannot be worked out. A link to a file not made yet is followed by
// hand (up to 8 in a row), since the canonical form stops at a link whose
// target is missing.
std::string followLinks(const std::string& path);

}  // namespace kvx::host
