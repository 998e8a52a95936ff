// The only interface that differs per host operating system.
//
// Everything above it speaks in the program's terms (channels, DOS-style
// names, the console); this layer speaks in host paths and handles. Each
// call reports failure as a Fault so that callers never look at errno.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

#ifdef _WIN32
// The path separator of host paths.
constexpr char kSeparator = '\\';
// Whether the host's own lookup of a name ignores case, so that a name part
// is used as it is spelled and directories are never listed to find it.
constexpr bool kNamesIgnoreCase = true;
#else
constexpr char kSeparator = '/';
constexpr bool kNamesIgnoreCase = false;
#endif

// Whether two host paths name the same file: equal bytes, or equal but for
// ASCII case where the host's names ignore case.
inline bool samePath(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if constexpr (!kNamesIgnoreCase) return a == b;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// Whether the drive letter `letter` ("A" to "Z", either case) names a drive
// of this host; never so on a host without drives.
bool driveExists(char letter);

// The host directory a name starts from: with `drive` '\0' the current
// directory, or the root of the current drive when `fromRoot`; with a drive
// letter (one that driveExists) that drive's current directory or its root.
std::string startDirectory(char drive, bool fromRoot);

// The length of the root that begins a host path ("/", "C:\"), which ".."
// never climbs above; 0 for a relative path.
size_t rootLength(std::string_view path);

// The names in a host directory; empty when it cannot be listed.
std::vector<std::string> listDirectory(const std::string& directory);

enum class EntryType { missing, file, directory, other };
EntryType entryType(const std::string& path);

// A host file handle (a C runtime descriptor on Windows); -1 when closed.
using Handle = int;
constexpr Handle kNoHandle = -1;
constexpr Handle kStandardInput = 0;

Result<Handle> openExisting(const std::string& path);
// Creates the file or truncates the existing one.
Result<Handle> createOrReplace(const std::string& path);
// Bytes read (0 at the end of the file), or the fault.
Result<size_t> readSome(Handle handle, char* buffer, size_t capacity);
// Writes everything; a short write is the disk-full fault.
Status writeAll(Handle handle, const char* bytes, size_t count);
void closeHandle(Handle handle);

// The value of an environment variable, if it is set.
std::optional<std::string> environment(const char* name);

// Starts `program` with `arguments` and waits until it returns. Its exit
// status is not looked at; a program that cannot be started is a fault. On
// Windows the program parses its own command line: it is the quoted program
// name followed by each argument, as it is, after a blank.
Status runProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace kvx::host
