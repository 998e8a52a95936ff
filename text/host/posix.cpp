// The host layer for POSIX systems.
//
// System calls interrupted by a signal are retried. errno values become the
// faults the program reports for the same situations under DOS. The one
// process-wide state is the interrupting signal, which a handler can only
// leave in a variable of its own.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/resource.h>
#ifdef __linux__
#include <sys/inotify.h>
#include <linux/fs.h>
#endif
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "text/host/host.h"
#include "text/host/posix_only.h"

extern char** environ;

namespace kvx::host {
namespace {

// The first interrupting signal, the last one and how many arrived.
volatile sig_atomic_t receivedSignal = 0;
volatile sig_atomic_t lastSignal = 0;
volatile sig_atomic_t signalCount = 0;

void noteSignal(int number) {
  if (receivedSignal == 0) receivedSignal = number;
  lastSignal = number;
  signalCount = signalCount + 1;
}

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Every child starts here: what a started program inherits is said once.
int spawnChild(const ChildSetup& setup, pid_t& child) {
  std::vector<char*> argv;
  argv.reserve(setup.arguments.size() + 2);
  argv.push_back(const_cast<char*>(setup.program.c_str()));
  for (const std::string& argument : setup.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (setup.nullInput) {
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (setup.output >= 0) ::posix_spawn_file_actions_adddup2(&actions, setup.output, STDOUT_FILENO);
  if (setup.errors >= 0) ::posix_spawn_file_actions_adddup2(&actions, setup.errors, STDERR_FILENO);
  if (!setup.folder.empty()) {
    ::posix_spawn_file_actions_addchdir_np(&actions, setup.folder.c_str());
  }
  // The program gets a broken pipe back as a signal, as any program does.
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  short flags = POSIX_SPAWN_SETSIGDEF;
  sigset_t none;
  sigemptyset(&none);
  if (setup.freshSignals) {
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, number);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    flags |= POSIX_SPAWN_SETSIGMASK;
  }
  ::posix_spawnattr_setsigdefault(&attributes, &defaults);
  if (setup.ownGroup) {
    // The group exists before the program runs, so no signal misses it.
    ::posix_spawnattr_setpgroup(&attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  ::posix_spawnattr_setflags(&attributes, flags);
  // A name without "/" is looked up in PATH, as the shell would.
  const bool bare = setup.program.find('/') == std::string::npos;
  const int error = bare ? ::posix_spawnp(&child, setup.program.c_str(), &actions, &attributes,
                                          argv.data(), environ)
                         : ::posix_spawn(&child, setup.program.c_str(), &actions, &attributes,
                                         argv.data(), environ);
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  return error;
}

// The keeper of a child that dies with this process (ChildSetup's
// dieWithParent). Between fork and exec only calls that are safe in a
// forked copy of a process with threads are made.
void onParentGone(int) { ::kill(0, SIGKILL); }

[[noreturn]] void runProgram(const ChildSetup& setup, char* const* argv, bool bare) {
  struct sigaction defaults {};
  sigemptyset(&defaults.sa_mask);
  defaults.sa_handler = SIG_DFL;
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGPIPE, SIGUSR2}) {
    ::sigaction(number, &defaults, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (setup.nullInput) {
    const int null = ::open("/dev/null", O_RDONLY);
    if (null < 0 || ::dup2(null, STDIN_FILENO) < 0) ::_exit(127);
    if (null != STDIN_FILENO) ::close(null);
  }
  if (setup.output >= 0 && ::dup2(setup.output, STDOUT_FILENO) < 0) ::_exit(127);
  if (setup.errors >= 0 && ::dup2(setup.errors, STDERR_FILENO) < 0) ::_exit(127);
  if (!setup.folder.empty() && ::chdir(setup.folder.c_str()) != 0) ::_exit(127);
  if (bare) {
    ::execvp(argv[0], argv);
  } else {
    ::execve(argv[0], argv, environ);
  }
  ::_exit(127);
}

[[noreturn]] void keep(const ChildSetup& setup, char* const* argv, bool bare, pid_t parent) {
  ::setpgid(0, 0);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  // The group's signals are the program's: the keeper outlives them.
  action.sa_handler = SIG_IGN;
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::sigaction(number, &action, nullptr);
  action.sa_handler = SIG_DFL;
  ::sigaction(SIGCHLD, &action, nullptr);
  action.sa_handler = onParentGone;
  ::sigaction(SIGUSR2, &action, nullptr);
#ifdef __linux__
  ::prctl(PR_SET_PDEATHSIG, SIGUSR2);
#endif
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::getppid() != parent) ::kill(0, SIGKILL);  // gone before the watch began
  const pid_t program = ::fork();
  if (program < 0) ::_exit(127);
  if (program == 0) runProgram(setup, argv, bare);
  int status = 0;
  for (;;) {
#ifdef __linux__
    if (::waitpid(program, &status, 0) == program) break;
    if (errno != EINTR) ::_exit(255);
#else
    // No parent-death signal here: the keeper looks once a second.
    const pid_t ended = ::waitpid(program, &status, WNOHANG);
    if (ended == program) break;
    if (ended < 0 && errno != EINTR) ::_exit(255);
    if (::getppid() != parent) ::kill(0, SIGKILL);
    ::sleep(1);
#endif
  }
  if (!WIFSIGNALED(status)) ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 255);
  // Ends by the program's signal, with no core of its own.
  const int number = WTERMSIG(status);
  struct rlimit none_core {};
  ::setrlimit(RLIMIT_CORE, &none_core);
  action.sa_handler = SIG_DFL;
  ::sigaction(number, &action, nullptr);
  ::kill(::getpid(), number);
  ::_exit(128 + number);
}

int spawnKept(const ChildSetup& setup, pid_t& child) {
  std::vector<char*> argv;
  argv.reserve(setup.arguments.size() + 2);
  argv.push_back(const_cast<char*>(setup.program.c_str()));
  for (const std::string& argument : setup.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  const bool bare = setup.program.find('/') == std::string::npos;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return errno;
  if (pid == 0) keep(setup, argv.data(), bare, parent);
  // Made here too, so that no signal to the group comes before it exists.
  (void)::setpgid(pid, pid);
  child = pid;
  return 0;
}

ChildEnd endFrom(int status) {
  if (WIFSIGNALED(status)) return {0, WTERMSIG(status)};
  if (WIFEXITED(status)) return {WEXITSTATUS(status), 0};
  return {255, 0};
}

bool containsIgnoringCase(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < word.size() && lowerByte(text[i + k]) == lowerByte(word[k])) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

std::string parentOf(const std::string& path) {
  size_t slash = path.rfind(kSeparator);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string(1, kSeparator) : path.substr(0, slash);
}

// The fault of a failed open(2) of `path`.
Fault openFault(int error, const std::string& path, bool creating) {
  switch (error) {
    case ENOENT:
      // A missing file in an existing directory is "File not found"; when
      // creating, the file's absence is no fault, so its directory is missing.
      if (creating || entryType(parentOf(path)) != EntryType::directory) return Fault::pathNotFound;
      return Fault::fileNotFound;
    case ENOTDIR:
    case ELOOP:
      return Fault::pathNotFound;
    case ENAMETOOLONG:
      return Fault::badFileName;
    case EMFILE:
    case ENFILE:
      return Fault::tooManyFiles;
    case ENOSPC:
    case EDQUOT:
      // No room for a new directory entry.
      return creating ? Fault::tooManyFiles : Fault::pathFileAccessError;
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:
      // In use by another program in a way that excludes this open.
      return Fault::permissionDenied;
    case ENOMEM:
      return Fault::outOfMemory;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    default:
      return Fault::pathFileAccessError;
  }
}

// A failed call of kvx-run's, in the system's words: the fault number
// tells what failed, for a caller that acts on it.
Status systemFailure(int error) {
  Fault fault = Fault::pathFileAccessError;
  switch (error) {
    case ENOENT:
      fault = Fault::fileNotFound;
      break;
    case ENOTDIR:
    case ELOOP:
      fault = Fault::pathNotFound;
      break;
    case EEXIST:
    case ENOTEMPTY:
      fault = Fault::fileAlreadyExists;
      break;
    case EXDEV:
      fault = Fault::renameAcrossDisks;
      break;
    case ENOSPC:
    case EDQUOT:
      fault = Fault::diskFull;
      break;
    case EIO:
      fault = Fault::deviceIoError;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
      fault = Fault::permissionDenied;
      break;
    case EMFILE:
    case ENFILE:
      fault = Fault::tooManyFiles;
      break;
    case ENOMEM:
    case EAGAIN:
      fault = Fault::outOfMemory;
      break;
    case ENAMETOOLONG:
      fault = Fault::badFileName;
      break;
    default:
      break;
  }
  return Status(fault, std::strerror(error));
}

}  // namespace

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

bool writeConsole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool localeIsUtf8() {
  // The first of these that is set decides, as for the C library's locale.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      return containsIgnoringCase(value, "UTF-8") || containsIgnoringCase(value, "utf8");
    }
  }
  return false;
}

std::string currentDirectory() {
  std::string buffer(512, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::strlen(buffer.c_str()));
      return buffer;
    }
    // A directory that was removed or cannot be named: relative host paths
    // still reach what can be reached from it.
    if (errno != ERANGE) return ".";
    buffer.resize(buffer.size() * 2);
  }
}

Status changeDirectory(const std::string& path) {
  return ::chdir(path.c_str()) == 0 ? Status::success() : Status(Fault::pathNotFound);
}

bool driveExists(char) { return false; }

std::string startDirectory(char, From from) {
  return from == From::root ? std::string(1, kSeparator) : currentDirectory();
}

size_t rootLength(std::string_view path) { return !path.empty() && path[0] == kSeparator ? 1 : 0; }

std::vector<std::string> listDirectory(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

namespace {

FileIdentity identityFrom(const struct stat& info) {
  FileIdentity identity;
  identity.volume = static_cast<uint64_t>(info.st_dev);
  identity.index = static_cast<uint64_t>(info.st_ino);
  identity.regular = S_ISREG(info.st_mode);
  identity.permissions = static_cast<uint32_t>(info.st_mode & 07777);
  identity.stamped = true;
  identity.size = static_cast<uint64_t>(info.st_size);
  identity.modified = int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
  identity.changed = int64_t{info.st_ctim.tv_sec} * 1000000000 + info.st_ctim.tv_nsec;
  identity.links = static_cast<uint64_t>(info.st_nlink);
  return identity;
}

EntryType typeFrom(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return EntryType::file;
  if (S_ISDIR(info.st_mode)) return EntryType::directory;
  return EntryType::other;
}

// The permission bits a new file gets from open(2) with 0666: the umask,
// read once (the program never changes it).
uint32_t newFilePermissions() {
  static const uint32_t bits = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<uint32_t>(0666 & ~mask);
  }();
  return bits;
}

}  // namespace

EntryType entryType(const std::string& path, std::optional<FileIdentity>& identity) {
  identity.reset();
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    return (errno == ENOENT || errno == ENOTDIR) ? EntryType::missing : EntryType::other;
  }
  identity = identityFrom(info);
  return typeFrom(info);
}

EntryType entryType(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    return (errno == ENOENT || errno == ENOTDIR) ? EntryType::missing : EntryType::other;
  }
  if (S_ISREG(info.st_mode)) return EntryType::file;
  if (S_ISDIR(info.st_mode)) return EntryType::directory;
  return EntryType::other;
}

std::optional<ModifiedTime> modifiedTime(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return ModifiedTime{static_cast<int64_t>(info.st_mtim.tv_sec),
                      static_cast<int64_t>(info.st_mtim.tv_nsec)};
}

std::string machineName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

long processNumber() { return static_cast<long>(::getpid()); }

bool processRuns(long number) {
  if (number <= 0) return false;
  return ::kill(static_cast<pid_t>(number), 0) == 0 || errno == EPERM;
}

bool entryExists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

Result<Handle> openExisting(const std::string& path, std::optional<FileIdentity>& identity) {
  identity.reset();
  for (;;) {
    // Without O_NONBLOCK a FIFO would wait here for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      // Only a regular file is a file to read: a folder opens here too, and
      // a FIFO or a device would hang the run or never end.
      struct stat info;
      if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Fault::pathFileAccessError;
      }
      identity = identityFrom(info);
      // O_NONBLOCK has no effect on a regular file: it is left set.
      return fd;
    }
    if (errno == EINTR) continue;
    return openFault(errno, path, false);
  }
}

Result<Handle> createOrReplace(const std::string& path) {
  for (;;) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno == EINTR) continue;
    return openFault(errno, path, true);
  }
}

Result<Handle> openInPlace(const std::string& path) {
  for (;;) {
    // O_NONBLOCK: a FIFO without a reader fails (ENXIO) instead of waiting.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // O_NONBLOCK has no effect on a regular file: it is left set.
      return fd;
    }
    if (errno == EINTR) continue;
    return openFault(errno, path, true);
  }
}

namespace {

// The next name of the program's own in `directory`, one that no
// DOS-style name can spell: ".kvx-PID-N.tmp".
std::string nextTemporaryName(const std::string& directory) {
  // The process's own number, asked for once: the run starts no copy of
  // itself that could share the counter.
  static const long pid = static_cast<long>(::getpid());
  static unsigned counter = 0;
  char name[64];
  std::snprintf(name, sizeof name, ".kvx-%ld-%u.tmp", pid, counter++);
  std::string path = directory;
  if (path.empty() || path.back() != kSeparator) path += kSeparator;
  return path + name;
}

// An unnamed file is given its name through /proc/self/fd, which a system
// without /proc lacks; the program then names its files from the start.
bool canNameUnnamedFiles() {
#ifdef O_TMPFILE
  static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
  return procFds;
#else
  return false;
#endif
}

std::string descriptorPath(Handle handle) { return "/proc/self/fd/" + std::to_string(handle); }

Status placeFault(int error) {
  return (error == ENOSPC || error == EDQUOT) ? Fault::diskFull : Fault::deviceIoError;
}

}  // namespace

Result<Handle> createUnnamed(const std::string& directory, const FileIdentity* like) {
#ifdef O_TMPFILE
  if (canNameUnnamedFiles()) {
    for (;;) {
      const int fd = ::open(directory.empty() ? "." : directory.c_str(),
                            O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
      if (fd >= 0) {
        if (like != nullptr && like->permissions != newFilePermissions()) {
          (void)::fchmod(fd, static_cast<mode_t>(like->permissions));
        }
        return fd;
      }
      if (errno != EINTR) break;
    }
  }
#else
  (void)directory;
  (void)like;
#endif
  // Any failure here leaves the file to a named one, whose creation then
  // tells the fault.
  return kNoHandle;
}

Result<Handle> createTemporary(const std::string& directory, const FileIdentity* like,
                               std::string& temporaryPath) {
  // The new file gets the permission bits of the file it replaces, or
  // those of any new file (the umask applied), which open gives it.
  const bool keepMode = like != nullptr && like->permissions != newFilePermissions();
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporaryPath = nextTemporaryName(directory);
    int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (keepMode) (void)::fchmod(fd, static_cast<mode_t>(like->permissions));
      return fd;
    }
    if (errno == EINTR || errno == EEXIST) continue;
    return openFault(errno, temporaryPath, true);
  }
  return Fault::pathFileAccessError;
}

Result<Handle> createScratch(const std::string& directory, std::string& temporaryPath) {
  temporaryPath.clear();
#ifdef O_TMPFILE
  for (;;) {
    const int fd = ::open(directory.empty() ? "." : directory.c_str(),
                          O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EINTR) break;
  }
#endif
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporaryPath = nextTemporaryName(directory);
    const int fd = ::open(temporaryPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno == EINTR || errno == EEXIST) continue;
    const int error = errno;
    const std::string failed = temporaryPath;
    temporaryPath.clear();
    return openFault(error, failed, true);
  }
  temporaryPath.clear();
  return Fault::pathFileAccessError;
}

namespace {

// Whether another process holds the file at `path` (holdLock): its lock
// is tried on an open of this process's own, which closing lets go.
bool heldElsewhere(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  int locked = 0;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  const bool held = locked != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

}  // namespace

Status placeTemporary(Handle handle, const std::string& temporaryPath, const std::string& to,
                      InPlace seen, bool sparesHeld) {
  if (!temporaryPath.empty()) {
    const Status closed = closeHandle(handle);
    if (!closed.ok()) {
      removeFile(temporaryPath);
      return closed;
    }
    // Where nothing was seen, a link takes the name only while it is free,
    // so that a file another process put there meanwhile is found.
    if (sparesHeld && seen == InPlace::nothing) {
      if (::link(temporaryPath.c_str(), to.c_str()) == 0) {
        removeFile(temporaryPath);
        return Status::success();
      }
      if (errno == EEXIST && heldElsewhere(to)) {
        removeFile(temporaryPath);
        return Fault::permissionDenied;
      }
    }
    if (::rename(temporaryPath.c_str(), to.c_str()) == 0) return Status::success();
    const int error = errno;
    removeFile(temporaryPath);
    return placeFault(error);
  }
  // An unnamed file gets its name while it is still open. A file in its
  // place is removed first, since renaming over it is slower (ext4, for
  // one, then starts writing the new file out at once): the name is absent
  // for a moment in between, never half written.
  const std::string self = descriptorPath(handle);
  int error = 0;
  if (seen == InPlace::file) (void)::unlink(to.c_str());
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      error = 0;
      break;
    }
    error = errno;
    if (error != EEXIST) break;
    if (sparesHeld && heldElsewhere(to)) {
      (void)closeHandle(handle);
      return Fault::permissionDenied;
    }
    if (::unlink(to.c_str()) == 0 || errno == ENOENT) continue;
    // A name that may not be removed (a folder that only lets owners
    // remove their files) is still replaced, under a name of its own first.
    const std::string named = nextTemporaryName(parentOf(to));
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      error = errno;
      break;
    }
    error = ::rename(named.c_str(), to.c_str()) == 0 ? 0 : errno;
    if (error != 0) removeFile(named);
    break;
  }
  const Status closed = closeHandle(handle);
  if (error != 0) return placeFault(error);
  if (!closed.ok()) {
    removeFile(to);
    return closed;
  }
  return Status::success();
}

Status renameReplacing(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return Status::success();
  return Fault::pathFileAccessError;
}

void removeFile(const std::string& path) {
  if (!path.empty()) (void)::unlink(path.c_str());
}

bool mayWrite(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

Status seekTo(Handle handle, uint64_t offset) {
  if (::lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0) return Fault::deviceIoError;
  return Status::success();
}

Status truncateTo(Handle handle, uint64_t size) {
  for (;;) {
    if (::ftruncate(handle, static_cast<off_t>(size)) == 0) return Status::success();
    if (errno == EINTR) continue;
    // A device or a FIFO has no length to cut.
    if (errno == EINVAL) return Status::success();
    return Fault::deviceIoError;
  }
}

Status lockExclusive(Handle handle) {
  for (;;) {
    if (::flock(handle, LOCK_EX | LOCK_NB) == 0) return Status::success();
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return Fault::permissionDenied;
    return Status::success();  // no locks on this file system
  }
}

Result<Handle> holdLock(Handle handle) {
  int held = ::fcntl(handle, F_DUPFD_CLOEXEC, 3);
  if (held < 0 && errno == EMFILE) {
    // A run holds every frame file it writes: up to 999 handles, more than
    // some systems give at first, and fewer than they allow.
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
      limit.rlim_cur = limit.rlim_max;
      if (::setrlimit(RLIMIT_NOFILE, &limit) == 0) held = ::fcntl(handle, F_DUPFD_CLOEXEC, 3);
    }
  }
  if (held < 0) return kNoHandle;
  for (;;) {
    if (::flock(held, LOCK_EX | LOCK_NB) == 0) return held;
    if (errno == EINTR) continue;
    const int error = errno;
    ::close(held);
    if (error == EWOULDBLOCK) return Fault::permissionDenied;
    return kNoHandle;  // no locks on this file system
  }
}

Result<Handle> holdFileAt(const std::string& path, std::optional<FileIdentity>& opened,
                          bool& moved) {
  opened.reset();
  moved = false;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return kNoHandle;
  int locked = 0;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  const int error = locked != 0 ? errno : 0;
  struct stat held;
  struct stat there;
  if (error != 0 || ::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
    ::close(fd);
    if (error == EWOULDBLOCK) return Fault::permissionDenied;
    return kNoHandle;
  }
  opened = identityFrom(held);
  // The lock is on what was opened: it counts only while that is the file
  // at the name.
  if (::stat(path.c_str(), &there) != 0 || there.st_dev != held.st_dev ||
      there.st_ino != held.st_ino) {
    ::close(fd);
    moved = true;
    return kNoHandle;
  }
  return fd;
}

std::optional<FileIdentity> identityOf(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return identityFrom(info);
}

std::optional<FileIdentity> identityOf(Handle handle) {
  struct stat info;
  if (::fstat(handle, &info) != 0) return std::nullopt;
  return identityFrom(info);
}

int64_t wallClock() {
  struct timespec now {};
  (void)::clock_gettime(CLOCK_REALTIME, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

void prepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is this one.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  // No SA_RESTART: a read from the keyboard returns, so that the run sees
  // the interruption.
  struct sigaction note {};
  note.sa_handler = noteSignal;
  sigemptyset(&note.sa_mask);
  for (int number : kInterruptSignals) {
    // A signal ignored from the start (nohup, a background job) stays so.
    struct sigaction before {};
    if (::sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(number, &note, nullptr);
  }
}

int interruptSignal() { return receivedSignal; }

Result<size_t> readSome(Handle handle, char* buffer, size_t capacity) {
  for (;;) {
    ssize_t n = ::read(handle, buffer, capacity);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR && receivedSignal == 0) continue;
    return Fault::pathFileAccessError;
  }
}

Status writeAll(Handle handle, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = ::write(handle, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    // A partial write is followed by another for the rest; a write that
    // takes nothing or fails means the rest cannot reach the file.
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT))
      return {Fault::diskFull, std::strerror(errno)};
    if (n == 0) return {Fault::diskFull, std::strerror(ENOSPC)};
    if (n < 0) return {Fault::deviceIoError, std::strerror(errno)};
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return Status::success();
}

Status closeHandle(Handle handle) {
  if (handle < 0) return Status::success();
  // Not retried on EINTR: the descriptor is released either way on Linux.
  if (::close(handle) == 0 || errno == EINTR) return Status::success();
  return {(errno == ENOSPC || errno == EDQUOT) ? Fault::diskFull : Fault::deviceIoError,
          std::strerror(errno)};
}

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool setEnvironment(const char* name, const std::string& value) {
  return ::setenv(name, value.c_str(), 1) == 0;
}

bool isProgram(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

const std::vector<std::string_view>& programEndings() {
  static const std::vector<std::string_view> endings = {""};
  return endings;
}

std::string programFolder() {
  // The kernel's own link to the program's file, whatever name started it.
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", target.data(), target.size());
    if (length <= 0) return {};
    if (static_cast<size_t>(length) < target.size()) {
      target.resize(static_cast<size_t>(length));
      break;
    }
    target.resize(target.size() * 2);
  }
  const size_t slash = target.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : target.substr(0, slash);
}

namespace {

int64_t monotonicMilliseconds() {
  struct timespec now {};
  (void)::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// Whether any process of the group still exists (a zombie that its parent
// has not yet reaped among them).
bool groupExists(pid_t group) { return ::kill(-group, 0) == 0 || errno == EPERM; }

// After an interruption was passed on to the group: waits until every
// process of it has ended, reaping the direct child (its status goes to
// `status` when it is reaped here), and kills the group once the grace
// period is over.
void awaitGroup(pid_t group, bool childReaped, int& status) {
  const int64_t deadline = monotonicMilliseconds() + kArchiverGraceMilliseconds;
  bool killed = false;
  for (;;) {
    if (!childReaped) {
      const pid_t ended = ::waitpid(group, &status, WNOHANG);
      if (ended == group || (ended < 0 && errno == ECHILD)) childReaped = true;
    }
    // Orphans of the group this process took in (Linux), reaped as they end.
    while (::waitpid(-group, nullptr, WNOHANG) > 0) {
    }
    if (childReaped && !groupExists(group)) return;
    if (!killed && monotonicMilliseconds() >= deadline) {
      ::kill(-group, SIGKILL);
      killed = true;
    }
    struct timespec pause {0, 10 * 1000 * 1000};
    (void)::nanosleep(&pause, nullptr);
  }
}

}  // namespace

Result<int> runProgram(const std::string& program, const std::vector<std::string>& arguments) {
#ifdef __linux__
  // What the program starts and leaves behind comes back to this process,
  // so that the wait after an interruption can reap it.
  static const bool subreaper = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
  (void)subreaper;
#endif
  ChildSetup setup;
  setup.program = program;
  setup.arguments = arguments;
  // The group is the program's alone: an interruption reaches the
  // interpreter and everything it started, and no signal meant for this
  // process's own group reaches them twice.
  setup.ownGroup = true;
  pid_t child = 0;
  if (const int error = spawnChild(setup, child); error != 0) {
    return (error == ENOMEM || error == EAGAIN) ? Fault::outOfMemory : Fault::illegalFunctionCall;
  }
  int status = 0;
  for (;;) {
    // A signal that came before the wait began is passed on as well.
    if (receivedSignal != 0) {
      ::kill(-child, receivedSignal);
      awaitGroup(child, false, status);
      break;
    }
    if (::waitpid(child, &status, 0) == child) break;
    if (errno != EINTR) return Fault::illegalFunctionCall;
  }
  return endFrom(status).status();
}

namespace posix {

Result<ChildId> startChild(const ChildSetup& setup) {
  pid_t pid = 0;
  const int error = setup.dieWithParent ? spawnKept(setup, pid) : spawnChild(setup, pid);
  if (error != 0) return systemFailure(error);
  return static_cast<ChildId>(pid);
}

std::optional<ChildEnd> childEnded(ChildId child, Wait wait) {
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(child, &status, wait == Wait::untilEnded ? 0 : WNOHANG);
    if (ended == child) return endFrom(status);
    if (ended == 0) return std::nullopt;
    if (errno == EINTR) continue;
    // No such child (it was waited for elsewhere): it has ended.
    return ChildEnd{255, 0};
  }
}

void signalGroup(ChildId group, int signal) { (void)::kill(-group, signal); }

void killGroup(ChildId group) { signalGroup(group, SIGKILL); }

void terminateGroup(ChildId group) { signalGroup(group, SIGTERM); }

Status makePipe(Handle& readEnd, Handle& writeEnd) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return systemFailure(errno);
  readEnd = ends[0];
  writeEnd = ends[1];
  return Status::success();
}

namespace {

// What the stop guard replaced, to put back at its end.
struct GuardState {
  sigset_t previousMask;
  sigset_t waitMask;
  struct sigaction previous[5];
};
GuardState guardState;
constexpr int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGPIPE};

void onChild(int) {}

}  // namespace

void beginStopGuard() {
  GuardState& g = guardState;
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&blocked, number);
  ::sigprocmask(SIG_BLOCK, &blocked, &g.previousMask);
  g.waitMask = g.previousMask;
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigdelset(&g.waitMask, number);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = noteSignal;
  for (size_t i = 0; i < 3; ++i) ::sigaction(kGuardedSignals[i], &action, &g.previous[i]);
  action.sa_handler = onChild;
  action.sa_flags = SA_NOCLDSTOP;
  ::sigaction(SIGCHLD, &action, &g.previous[3]);
  action.sa_handler = SIG_IGN;
  action.sa_flags = 0;
  ::sigaction(SIGPIPE, &action, &g.previous[4]);
}

void endStopGuard() {
  GuardState& g = guardState;
  for (size_t i = 0; i < 5; ++i) ::sigaction(kGuardedSignals[i], &g.previous[i], nullptr);
  ::sigprocmask(SIG_SETMASK, &g.previousMask, nullptr);
}

StopNote stopNote() { return {lastSignal, signalCount}; }

bool stopPending() {
  sigset_t pending;
  sigemptyset(&pending);
  ::sigpending(&pending);
  bool any = false;
  for (int number : kInterruptSignals) any = any || sigismember(&pending, number) == 1;
  if (any) {
    timespec none{0, 0};
    ::pselect(0, nullptr, nullptr, nullptr, &none, &guardState.waitMask);
  }
  return signalCount > 0;
}

void waitForEvent(int milliseconds) {
  timespec tick{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  ::pselect(0, nullptr, nullptr, nullptr, &tick, &guardState.waitMask);
}

int terminalColumns(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0) return size.ws_col;
  return 0;
}

Status listFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return systemFailure(errno);
  errno = 0;
  while (const dirent* e = ::readdir(dir)) {
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    bool link = e->d_type == DT_LNK;
    if (e->d_type == DT_UNKNOWN) {
      // A file system that does not tell the type in its listing.
      struct stat info;
      link = ::lstat((folder + "/" + name).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    }
    entries.push_back({name, link});
    errno = 0;
  }
  const int error = errno;
  ::closedir(dir);
  return error == 0 ? Status::success() : systemFailure(error);
}

Status makeFolder(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0 ? Status::success() : systemFailure(errno);
}

Status makeUniqueFolder(std::string& pathTemplate) {
  return ::mkdtemp(pathTemplate.data()) != nullptr ? Status::success() : systemFailure(errno);
}

bool isOwnFolder(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

OwnKind ownKind(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return OwnKind::missing;
  if (S_ISLNK(info.st_mode)) return OwnKind::link;
  return S_ISDIR(info.st_mode) ? OwnKind::folder : OwnKind::other;
}

Status makeLink(const std::string& target, const std::string& path) {
  return ::symlink(target.c_str(), path.c_str()) == 0 ? Status::success() : systemFailure(errno);
}

Status makeHardLink(const std::string& target, const std::string& path) {
  return ::link(target.c_str(), path.c_str()) == 0 ? Status::success() : systemFailure(errno);
}

Status touchNow(const std::string& path) {
  return ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0) == 0 ? Status::success()
                                                              : systemFailure(errno);
}

namespace {

// The first line of a small file of /proc, or empty.
std::string procText(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buffer[1024];
  ssize_t n = 0;
  do {
    n = ::read(fd, buffer, sizeof buffer - 1);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return {};
  std::string text(buffer, static_cast<size_t>(n));
  return text.substr(0, text.find('\n'));
}

}  // namespace

std::string bootId() { return procText("/proc/sys/kernel/random/boot_id"); }

std::string processStartTime(long number) {
  if (number <= 0) return {};
  // The start time is the 22nd field; the second, the program's name in
  // parentheses, may hold blanks and parentheses itself.
  const std::string stat = procText("/proc/" + std::to_string(number) + "/stat");
  const size_t name = stat.rfind(')');
  if (name == std::string::npos) return {};
  size_t at = name + 2;
  for (int field = 3; field < 22 && at < stat.size(); ++field) {
    at = stat.find(' ', at);
    if (at == std::string::npos) return {};
    ++at;
  }
  const size_t end = stat.find(' ', at);
  return at < stat.size() ? stat.substr(at, end - at) : std::string{};
}

Status removeEntry(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? Status::success() : systemFailure(errno);
}

Status renameEntry(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? Status::success() : systemFailure(errno);
}

namespace {

// Removes the entry `name` of the open folder `parent`, and all in it when
// it is a folder: by the listing's types, so that no entry needs a look
// of its own, and never through a link.
void removeAt(int parent, const char* name, bool folder) {
  if (!folder && ::unlinkat(parent, name, 0) == 0) return;
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  if (DIR* dir = ::fdopendir(fd)) {
    while (const dirent* e = ::readdir(dir)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      removeAt(fd, e->d_name, e->d_type == DT_DIR);
    }
    ::closedir(dir);
  } else {
    ::close(fd);
  }
  (void)::unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

void removeTree(const std::string& path) { removeAt(AT_FDCWD, path.c_str(), true); }

namespace {

Result<Handle> openNew(std::string& path, bool uniqueName) {
  for (;;) {
    const int fd = uniqueName ? ::mkostemp(path.data(), O_CLOEXEC)
                              : ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EINTR) return systemFailure(errno);
  }
}

}  // namespace

Result<Handle> createNew(const std::string& path) {
  std::string name = path;
  return openNew(name, false);
}

Result<Handle> createNewUnique(std::string& pathTemplate) { return openNew(pathTemplate, true); }

Result<Handle> openAppending(const std::string& path) {
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EINTR) return systemFailure(errno);
  }
}

Status flushToDisk(Handle handle) {
  return ::fsync(handle) == 0 ? Status::success() : systemFailure(errno);
}

Status copyInto(const std::string& from, Handle to) {
  const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return systemFailure(errno);
  Status copied;
#ifdef __linux__
  // A clone shares the blocks until either file is written (btrfs, XFS);
  // else the kernel copies without the bytes passing through here. Both
  // refuse at once where the file systems cannot, and the loop below then
  // goes on from where the two files' places are.
  if (::ioctl(to, FICLONE, source) == 0) {
    ::close(source);
    return copied;
  }
  for (;;) {
    const ssize_t got = ::copy_file_range(source, nullptr, to, nullptr, 1 << 30, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) {
      ::close(source);
      return copied;
    }
    if (got < 0) break;
  }
#endif
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(source, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) copied = systemFailure(errno);
    if (got <= 0) break;
    copied = writeAll(to, buffer, static_cast<size_t>(got));
    if (!copied.ok()) break;
  }
  ::close(source);
  return copied;
}

Result<Handle> openDeviceForWriting(const std::string& path) {
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == EINTR) continue;
    if (fd < 0) return systemFailure(errno);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
      const int error = errno;
      ::close(fd);
      return systemFailure(error);
    }
    return fd;
  }
}

void takeOwnership(Handle handle, const std::string& like) {
  struct stat info;
  if (::stat(like.c_str(), &info) != 0) return;
  if (::fchown(handle, info.st_uid, info.st_gid) != 0) {
    (void)::fchown(handle, static_cast<uid_t>(-1), info.st_gid);
  }
  (void)::fchmod(handle, info.st_mode & 07777);
}

#ifdef __linux__
Result<Handle> openWatch() {
  const Handle watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0) return systemFailure(errno);
  return watch;
}

Result<int> watchFolder(Handle watch, const std::string& folder, Watched what) {
  uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
  if (what == Watched::entriesAndWrites) mask |= IN_MODIFY;
  const int id = ::inotify_add_watch(watch, folder.c_str(), mask);
  if (id < 0) return systemFailure(errno);
  return id;
}
void readWatch(Handle watch, std::vector<FolderChange>& changes) {
  alignas(inotify_event) char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(watch, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      FolderChange change;
      change.folder = event->wd;
      if (event->mask & IN_Q_OVERFLOW) {
        change.kind = FolderChange::Kind::lost;
      } else if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
        change.kind = FolderChange::Kind::added;
      } else if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
        change.kind = FolderChange::Kind::removed;
      } else if (event->mask & IN_MODIFY) {
        change.kind = FolderChange::Kind::written;
      } else {
        continue;
      }
      if (event->len > 0) change.name = event->name;
      changes.push_back(std::move(change));
    }
  }
}
#else
Result<Handle> openWatch() { return systemFailure(ENOSYS); }
Result<int> watchFolder(Handle, const std::string&, Watched) { return systemFailure(ENOSYS); }
void readWatch(Handle, std::vector<FolderChange>&) {}
#endif

}  // namespace posix
}  // namespace kvx::host
