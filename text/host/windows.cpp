// The host layer for Windows.
//
// Files are opened with CreateFileA and kept as C runtime descriptors, so
// that a handle is an int as on every host; reads and writes go to the
// system handle underneath, never through the runtime's text mode. Names
// are looked up by the system, which ignores case. GetLastError values
// become the faults the program reports for the same situations under DOS.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <signal.h>

#include <cstdio>

#include "text/host/host.h"

namespace kvx::host {
namespace {

volatile sig_atomic_t receivedSignal = 0;

void noteSignal(int number) {
  if (receivedSignal == 0) receivedSignal = number;
  // The runtime resets the handler before calling it.
  ::signal(number, noteSignal);
}

// Largest transfer asked of one ReadFile or WriteFile call.
constexpr DWORD kMaxTransfer = 1u << 30;

HANDLE systemHandle(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

// The fault of a failed CreateFileA.
Fault openFault(DWORD error, bool creating) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      // When creating, the file's absence is no fault: its directory is missing.
      return creating ? Fault::pathNotFound : Fault::fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
      return Fault::pathNotFound;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return Fault::badFileName;
    case ERROR_TOO_MANY_OPEN_FILES:
      return Fault::tooManyFiles;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      // No room for a new directory entry.
      return creating ? Fault::tooManyFiles : Fault::pathFileAccessError;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      // In use by another program in a way that excludes this open.
      return Fault::permissionDenied;
    case ERROR_NOT_READY:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_UNIT:
      return Fault::deviceUnavailable;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return Fault::outOfMemory;
    case ERROR_ACCESS_DENIED:  // read-only, a directory
    default:
      return Fault::pathFileAccessError;
  }
}

// Wraps an open system handle as a runtime descriptor.
Result<Handle> adopt(HANDLE handle, int flags) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (fd < 0) {
    ::CloseHandle(handle);
    return Fault::tooManyFiles;
  }
  return fd;
}

bool writeFileAll(HANDLE handle, const char* bytes, size_t count) {
  while (count > 0) {
    const DWORD chunk = count > kMaxTransfer ? kMaxTransfer : static_cast<DWORD>(count);
    DWORD written = 0;
    if (!::WriteFile(handle, bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written;
    count -= written;
  }
  return true;
}

// Shows code page 437 bytes on a console as the characters they stand for,
// whatever the console's own code page.
bool writeConsoleCharacters(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const int chunk = bytes.size() > 8192 ? 8192 : static_cast<int>(bytes.size());
    wchar_t wide[8192];
    const int count = ::MultiByteToWideChar(437, 0, bytes.data(), chunk, wide, chunk);
    if (count <= 0) return false;
    int done = 0;
    while (done < count) {
      DWORD written = 0;
      if (!::WriteConsoleW(handle, wide + done, static_cast<DWORD>(count - done), &written, nullptr) ||
          written == 0) {
        return false;
      }
      done += static_cast<int>(written);
    }
    bytes.remove_prefix(static_cast<size_t>(chunk));
  }
  return true;
}

}  // namespace

bool isTerminal(int fd) { return isConsole(systemHandle(fd)); }

// A console gets code page 437 from writeConsole, never UTF-8.
bool localeIsUtf8() { return false; }

bool writeConsole(int fd, std::string_view bytes) {
  // Anything that writes through the runtime's standard output, too, must
  // not turn LF into CR LF.
  static const bool binary = [] {
    ::_setmode(::_fileno(stdout), _O_BINARY);
    return true;
  }();
  (void)binary;
  const HANDLE handle = systemHandle(fd);
  if (handle == INVALID_HANDLE_VALUE) return false;
  if (isConsole(handle)) return writeConsoleCharacters(handle, bytes);
  return writeFileAll(handle, bytes.data(), bytes.size());
}

std::string currentDirectory() {
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = ::GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    // A directory that cannot be named: relative host paths still reach
    // what can be reached from it.
    if (length == 0) return ".";
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(length);  // the size needed, its terminator included
  }
}

std::string machineName() {
  char name[256] = {};
  DWORD size = sizeof name;
  if (!::GetComputerNameA(name, &size)) return "localhost";
  return std::string(name, size);
}

long processNumber() { return static_cast<long>(::GetCurrentProcessId()); }

bool processRuns(long number) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(number));
  if (process == nullptr) return false;
  DWORD code = 0;
  const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  ::CloseHandle(process);
  return running;
}

Status changeDirectory(const std::string& path) {
  return ::SetCurrentDirectoryA(path.c_str()) ? Status::success() : Status(Fault::pathNotFound);
}

bool driveExists(char letter) {
  letter = upperByte(letter);
  if (!isAsciiUpper(letter)) return false;
  return ((::GetLogicalDrives() >> (letter - 'A')) & 1u) != 0;
}

std::string startDirectory(char drive, From from) {
  const bool fromRoot = from == From::root;
  if (drive == '\0') {
    const std::string current = currentDirectory();
    if (!fromRoot) return current;
    const size_t root = rootLength(current);
    return root > 0 ? current.substr(0, root) : std::string(1, kSeparator);
  }
  const std::string letter(1, drive);
  if (fromRoot) return letter + ":\\";
  // The system keeps a current directory per drive.
  char buffer[MAX_PATH];
  const DWORD length = ::GetFullPathNameA((letter + ":.").c_str(), MAX_PATH, buffer, nullptr);
  if (length == 0 || length >= MAX_PATH) return letter + ":\\";
  return std::string(buffer, length);
}

size_t rootLength(std::string_view path) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 3 && path[1] == ':' && separator(path[2])) return 3;  // a drive's root
  if (path.size() >= 2 && separator(path[0]) && separator(path[1])) {
    // A network share: two separators, the server, the share.
    size_t at = 2;
    for (int part = 0; part < 2; ++part) {
      while (at < path.size() && !separator(path[at])) ++at;
      if (at < path.size()) ++at;
    }
    return at;
  }
  return !path.empty() && separator(path[0]) ? 1 : 0;
}

std::vector<std::string> listDirectory(const std::string& directory) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  const std::string pattern = directory + (directory.empty() || directory.back() == kSeparator ? "*" : "\\*");
  const HANDLE search = ::FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (::FindNextFileA(search, &found));
  ::FindClose(search);
  return names;
}

EntryType entryType(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? EntryType::missing
                                                                             : EntryType::other;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryType::directory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryType::other;
  return EntryType::file;
}

std::optional<ModifiedTime> modifiedTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  // 100-nanosecond ticks.
  const uint64_t ticks = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                         data.ftLastWriteTime.dwLowDateTime;
  return ModifiedTime{static_cast<int64_t>(ticks / 10000000),
                      static_cast<int64_t>(ticks % 10000000) * 100};
}

bool entryExists(const std::string& path) {
  if (::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD error = ::GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

Result<Handle> openExisting(const std::string& path, std::optional<FileIdentity>& identity) {
  identity.reset();
  // A directory does not open without FILE_FLAG_BACKUP_SEMANTICS: it is
  // "access denied", no file to read.
  const HANDLE handle =
      ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return openFault(::GetLastError(), false);
  // Only a file on a disk is a file to read: a pipe or a device would hang
  // the run or never end.
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    return Fault::pathFileAccessError;
  }
  Result<Handle> adopted = adopt(handle, _O_RDONLY | _O_BINARY);
  if (adopted.ok()) identity = identityOf(adopted.value());
  return adopted;
}

Result<Handle> createOrReplace(const std::string& path) {
  const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return openFault(::GetLastError(), true);
  return adopt(handle, _O_WRONLY | _O_BINARY);
}

Result<Handle> openInPlace(const std::string& path) {
  const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return openFault(::GetLastError(), true);
  return adopt(handle, _O_WRONLY | _O_BINARY);
}

Result<Handle> createTemporary(const std::string& directory, const FileIdentity*,
                               std::string& temporaryPath) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, ".kvx-%lu-%u.tmp",
                  static_cast<unsigned long>(::GetCurrentProcessId()), counter++);
    temporaryPath = directory;
    if (temporaryPath.empty() || temporaryPath.back() != kSeparator) temporaryPath += kSeparator;
    temporaryPath += name;
    const HANDLE handle = ::CreateFileA(temporaryPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return adopt(handle, _O_WRONLY | _O_BINARY);
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
    return openFault(error, true);
  }
  return Fault::pathFileAccessError;
}

Result<Handle> createUnnamed(const std::string&, const FileIdentity*) { return kNoHandle; }

Result<Handle> createScratch(const std::string& directory, std::string& temporaryPath) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, ".kvx-%lu-s%u.tmp",
                  static_cast<unsigned long>(::GetCurrentProcessId()), counter++);
    temporaryPath = directory;
    if (temporaryPath.empty() || temporaryPath.back() != kSeparator) temporaryPath += kSeparator;
    temporaryPath += name;
    const HANDLE handle =
        ::CreateFileA(temporaryPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return adopt(handle, _O_RDWR | _O_BINARY);
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
    temporaryPath.clear();
    return openFault(error, true);
  }
  temporaryPath.clear();
  return Fault::pathFileAccessError;
}

Status placeTemporary(Handle handle, const std::string& temporaryPath, const std::string& to,
                      InPlace, bool) {
  const Status closed = closeHandle(handle);
  if (!closed.ok()) {
    removeFile(temporaryPath);
    return closed;
  }
  if (::MoveFileExA(temporaryPath.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return Status::success();
  }
  removeFile(temporaryPath);
  return Fault::deviceIoError;
}

Status renameReplacing(const std::string& from, const std::string& to) {
  if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return Status::success();
  return Fault::pathFileAccessError;
}

void removeFile(const std::string& path) { (void)::DeleteFileA(path.c_str()); }

bool mayWrite(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

Status seekTo(Handle handle, uint64_t offset) {
  const HANDLE file = systemHandle(handle);
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (file == INVALID_HANDLE_VALUE || !::SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) {
    return Fault::deviceIoError;
  }
  return Status::success();
}

Status truncateTo(Handle handle, uint64_t size) {
  const HANDLE file = systemHandle(handle);
  if (file == INVALID_HANDLE_VALUE) return Fault::deviceIoError;
  if (::GetFileType(file) != FILE_TYPE_DISK) return Status::success();
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !::SetEndOfFile(file)) {
    return Fault::deviceIoError;
  }
  return Status::success();
}

Status lockExclusive(Handle handle) {
  const HANDLE file = systemHandle(handle);
  if (file == INVALID_HANDLE_VALUE) return Fault::deviceIoError;
  OVERLAPPED from{};
  if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                   MAXDWORD, &from)) {
    return Status::success();
  }
  if (::GetLastError() == ERROR_LOCK_VIOLATION) return Fault::permissionDenied;
  return Status::success();  // no locks on this file system
}

// A byte-range lock here is mandatory: it would keep the archiver from
// reading the frame file it is given.
Result<Handle> holdLock(Handle) { return kNoHandle; }
Result<Handle> holdFileAt(const std::string&, std::optional<FileIdentity>& opened, bool& moved) {
  opened.reset();
  moved = false;
  return kNoHandle;
}

namespace {

std::optional<FileIdentity> identityOfSystemHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &info)) {
    return std::nullopt;
  }
  FileIdentity identity;
  identity.volume = info.dwVolumeSerialNumber;
  identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.regular = ::GetFileType(handle) == FILE_TYPE_DISK &&
                     (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  return identity;
}

}  // namespace

std::optional<FileIdentity> identityOf(const std::string& path) {
  // No access asked: only the file's information is read. A folder opens
  // with FILE_FLAG_BACKUP_SEMANTICS.
  const HANDLE handle = ::CreateFileA(path.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FileIdentity> identity = identityOfSystemHandle(handle);
  ::CloseHandle(handle);
  return identity;
}

std::optional<FileIdentity> identityOf(Handle handle) {
  return identityOfSystemHandle(systemHandle(handle));
}

// No stamp is taken here (a file's change time needs another call), so no
// file is ever taken to be unchanged by its stamp; the clock is still given.
int64_t wallClock() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // 100 ns ticks since 1601.
  return static_cast<int64_t>(ticks - 116444736000000000ULL) * 100;
}

EntryType entryType(const std::string& path, std::optional<FileIdentity>& identity) {
  const EntryType type = entryType(path);
  identity = type == EntryType::missing ? std::nullopt : identityOf(path);
  return type;
}

void prepareProcess() {
  // A closed standard handle is given the null device, so that no file of
  // the run takes its descriptor.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::_get_osfhandle(fd) != -1) continue;
    const int opened = ::_open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::_dup2(opened, fd);
      ::_close(opened);
    }
  }
  for (int number : {SIGINT, SIGTERM, SIGBREAK}) {
    // A signal ignored from the start stays so.
    if (::signal(number, noteSignal) == SIG_IGN) ::signal(number, SIG_IGN);
  }
}

int interruptSignal() { return receivedSignal; }

Result<size_t> readSome(Handle handle, char* buffer, size_t capacity) {
  const HANDLE file = systemHandle(handle);
  if (file == INVALID_HANDLE_VALUE) return Fault::pathFileAccessError;
  const DWORD chunk = capacity > kMaxTransfer ? kMaxTransfer : static_cast<DWORD>(capacity);
  DWORD count = 0;
  if (::ReadFile(file, buffer, chunk, &count, nullptr)) return static_cast<size_t>(count);
  // The writer of a pipe has gone: its data has ended.
  if (::GetLastError() == ERROR_BROKEN_PIPE) return size_t{0};
  return Fault::pathFileAccessError;
}

Status writeAll(Handle handle, const char* bytes, size_t count) {
  const HANDLE file = systemHandle(handle);
  if (file == INVALID_HANDLE_VALUE) return Fault::deviceIoError;
  ::SetLastError(ERROR_SUCCESS);
  if (writeFileAll(file, bytes, count)) return Status::success();
  // A write that takes nothing or fails means the rest cannot reach the file.
  const DWORD error = ::GetLastError();
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == ERROR_SUCCESS) {
    return Fault::diskFull;
  }
  return Fault::deviceIoError;
}

Status closeHandle(Handle handle) {
  if (handle < 0) return Status::success();
  // Closes the system handle too.
  return ::_close(handle) == 0 ? Status::success() : Status(Fault::deviceIoError);
}

std::optional<std::string> environment(const char* name) {
  std::string value(256, '\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      // An empty value is still a value.
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);  // the size needed, its terminator included
  }
}

bool setEnvironment(const char* name, const std::string& value) {
  return ::SetEnvironmentVariableA(name, value.c_str()) != 0;
}

const std::vector<std::string_view>& programEndings() {
  static const std::vector<std::string_view> endings = {"", ".EXE", ".COM", ".BAT"};
  return endings;
}

bool isProgram(const std::string& path) {
  if (entryType(path) != EntryType::file) return false;
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find_first_of("\\/", dot) != std::string::npos) return false;
  const std::string_view ending = std::string_view(path).substr(dot);
  for (std::string_view known : programEndings()) {
    if (!known.empty() && equalIgnoringCase(ending, known)) return true;
  }
  return false;
}

std::string programFolder() {
  std::string name(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameA(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return {};
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    name.resize(name.size() * 2);
  }
  const size_t separator = name.find_last_of("\\/");
  if (separator == std::string::npos) return {};
  return rootLength(name) > separator ? name.substr(0, separator + 1) : name.substr(0, separator);
}

Result<int> runProgram(const std::string& program, const std::vector<std::string>& arguments) {
  std::string commandLine = "\"" + program + "\"";
  for (const std::string& argument : arguments) {
    commandLine += ' ';
    commandLine += argument;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The child inherits the standard handles (the console). A program name
  // without a folder is looked for as the system does, along PATH too.
  if (!::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
    const DWORD error = ::GetLastError();
    return (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY) ? Fault::outOfMemory
                                                                           : Fault::illegalFunctionCall;
  }
  // Ctrl-C reaches the program through the console it shares.
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 255;
  if (!::GetExitCodeProcess(process.hProcess, &exitCode)) exitCode = 255;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(exitCode);
}

}  // namespace kvx::host
