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

bool isTerminal(int fd);
bool localeIsUtf8();

// The current directory as the host spells it, without a trailing separator
// (except for the root).
std::string currentDirectory();

// The path separator of host paths.
constexpr char kSeparator = '/';

// The names in a host directory; empty when it cannot be listed.
std::vector<std::string> listDirectory(const std::string& directory);

enum class EntryType { missing, file, directory, other };
EntryType entryType(const std::string& path);

// A host file handle; -1 when closed.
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
// status is not looked at; a program that cannot be started is a fault.
Status runProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace kvx::host
