#include "fuzz/one_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "driver/run.h"
#include "fuzz/confine.h"
#include "text/console.h"

namespace kvx::fuzz {
namespace {

constexpr char kSplitByte = '\xFF';

// ZIP=ON hands the archiver command to this interpreter, which does
// nothing: no archiver ever runs.
constexpr char kInterpreter[] = "/bin/true";

// The file operations of the checks retry what a signal interrupts: the
// fuzzing engine's timer delivers SIGALRM without SA_RESTART, and a check
// that took an interrupted read for the file's end would report a sound
// run as broken.
int openRetrying(const char* path, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::open(path, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

bool writeWhole(const std::string& path, std::string_view bytes) {
  const int fd = openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return ::close(fd) == 0 && done == bytes.size();
}

// The file's bytes read back; an empty text when all of it was read, else
// why not.
std::string readWhole(const std::string& path, std::string& bytes) {
  bytes.clear();
  const int fd = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string("cannot be opened (") + std::strerror(errno) + ")";
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return "is no longer a file";
  }
  char buffer[65536];
  std::string problem;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) problem = std::string("cannot be read (") + std::strerror(errno) + ")";
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return problem;
}

// Empty when the file at `path` holds exactly `expected`; otherwise what
// differs, so that a report tells a changed file from a failed check.
std::string compareFile(const std::string& path, std::string_view expected) {
  std::string bytes;
  const std::string problem = readWhole(path, bytes);
  if (!problem.empty()) return problem;
  if (bytes == expected) return {};
  size_t at = 0;
  while (at < bytes.size() && at < expected.size() && bytes[at] == expected[at]) ++at;
  return "holds " + std::to_string(bytes.size()) + " bytes instead of " +
         std::to_string(expected.size()) + ", the first difference at byte " + std::to_string(at);
}

// Removes everything inside `folder`, and the folder itself when `self`.
void removeTree(const std::string& folder, bool self) {
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "/" + name;
      struct stat info;
      if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        removeTree(path, true);
      } else {
        ::unlink(path.c_str());
      }
    }
    ::closedir(dir);
  }
  if (self) ::rmdir(folder.c_str());
}

int openFileCount() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir) != nullptr) ++count;
    ::closedir(dir);
  }
  return count;
}

std::string currentFolder() {
  char path[4096];
  return ::getcwd(path, sizeof path) != nullptr ? std::string(path) : std::string("/");
}

// Whether the control file may hold a .000= command, which would make
// another file the source: its blanks and NUL bytes go (the reader drops
// NULs, the tokenizer joins the words before "="), then ".000=" is looked
// for in upper case. Errs on the side of "may".
bool mayNameAnotherSource(std::string_view control) {
  std::string squeezed;
  for (char c : control) {
    if (c == ' ' || c == '\0') continue;
    squeezed += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return squeezed.find(".000=") != std::string::npos;
}

// Every run ends with a line end, after the completion message or after a
// message that ended it; once that message is out nothing of a later phase
// (the engine's progress lines, a frame's progress) may follow.
std::string checkConsole(std::string_view console) {
  if (console.size() < 2 || console.substr(console.size() - 2) != "\r\n") {
    return "the console does not end with a line end";
  }
  constexpr std::string_view kComplete = "KVX run complete.\r\n";
  if (console.size() >= kComplete.size() &&
      console.substr(console.size() - kComplete.size()) == kComplete) {
    return {};
  }
  const size_t heading = console.rfind("ERROR, LINE");
  const size_t runError = console.rfind("ERROR: ");
  size_t last = heading;
  if (last == std::string_view::npos || (runError != std::string_view::npos && runError > last)) {
    last = runError;
  }
  if (last == std::string_view::npos) return "the run ended without a message";
  // Progress lines start a row; a message's pieces (names among them) may
  // hold the same words anywhere, and a frame's progress is "FRAME " and
  // its digits.
  const std::string_view after = console.substr(last);
  for (std::string_view later : {"\r\nSorting keyframed variables", "\r\nInitializing"}) {
    if (after.find(later) != std::string_view::npos) {
      return "the run went on after its last message and ended without one";
    }
  }
  for (size_t at = after.find("\r\nFRAME "); at != std::string_view::npos;
       at = after.find("\r\nFRAME ", at + 1)) {
    const size_t digit = at + 8;
    if (digit < after.size() && after[digit] >= '0' && after[digit] <= '9') {
      return "the run went on after its last message and ended without one";
    }
  }
  return {};
}

// Inside the confined namespace the scratch root is a mount point and its
// parent is read-only, so it cannot be removed from there. A process that
// stays outside removes it once this one has ended, however it ended: the
// end of the pipe it waits on closes with this process.
void removeWhenDone(const std::string& root) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  const pid_t watcher = ::fork();
  if (watcher == 0) {
    const int quiet = ::open("/dev/null", O_RDWR);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(quiet, fd);
    ::close(ends[1]);
    char byte;
    while (::read(ends[0], &byte, 1) != 0) {
      if (errno != EINTR) break;
    }
    removeTree(root, true);
    ::_exit(0);
  }
  ::close(ends[0]);
  // ends[1] stays open for the life of this process.
}

}  // namespace

Split splitInput(std::string_view input) {
  const size_t cut = input.find(kSplitByte);
  if (cut == std::string_view::npos) return {input, {}};
  return {input.substr(0, cut), input.substr(cut + 1)};
}

Sandbox prepareProcess(const std::vector<std::string>& writable, Role role) {
  Sandbox s;
  // KYBD: reads standard input: it must end at once, never wait.
  const int empty = ::open("/dev/null", O_RDONLY);
  if (empty >= 0) {
    ::dup2(empty, STDIN_FILENO);
    if (empty != STDIN_FILENO) ::close(empty);
  }
  ::setenv("COMSPEC", kInterpreter, 1);

  struct stat info;
  const char* shared = ::getenv("KVX_FUZZ_SCRATCH");
  if (shared != nullptr && ::stat(shared, &info) == 0 && S_ISDIR(info.st_mode)) {
    s.root = shared;
  } else {
    char made[] = "/tmp/kvx-fuzz-XXXXXX";
    if (::mkdtemp(made) == nullptr) {
      std::perror("kvx fuzz: mkdtemp");
      std::abort();
    }
    s.root = made;
    s.ownsRoot = true;
    ::setenv("KVX_FUZZ_SCRATCH", made, 1);  // for the worker processes
    removeWhenDone(s.root);
  }
  // A box of its own that no other process has: made new, under a name
  // that the process id alone does not settle, since processes of two
  // sessions that share the scratch root may have the same id (each in a
  // process namespace of its own); it is removed when the process ends.
  std::string box = s.root + "/p" + std::to_string(::getpid()) + "-XXXXXX";
  if (::mkdtemp(box.data()) == nullptr) {
    std::perror("kvx fuzz: mkdtemp");
    std::abort();
  }
  ::chmod(box.c_str(), 0755);
  removeWhenDone(box);
  s.box = box;
  s.home = currentFolder();

  // A process that runs inputs writes in its own box only; the root is
  // sealed even where it lies in a folder libFuzzer writes to (the stage
  // keeps it in its work folder).
  if (role == Role::startsWorkers) {
    std::vector<std::string> open = writable;
    open.push_back(s.root);
    s.confined = confineWrites(open);
  } else {
    s.confined = confineWrites(writable, {s.root}, {s.box}) && makeRunView(writable);
  }
  if (!s.confined) {
    std::fprintf(stderr,
                 "kvx fuzz: writes could not be confined (needs root and mount namespaces); "
                 "inputs whose control file holds \"/\" or \"\\\" are not run\n");
  }
  return s;
}

void tidyUp(const Sandbox& sandbox) { removeTree(sandbox.box, true); }

std::string makeRunFolder(const Sandbox& sandbox, const Split& files, const std::string& name,
                          std::string& folder) {
  removeTree(sandbox.box, false);
  folder = sandbox.box + "/" + name;
  if (::mkdir(folder.c_str(), 0755) != 0) return "cannot make the run folder " + folder;
  if (!writeWhole(folder + "/F.KVX", files.control) || !writeWhole(folder + "/F.000", files.source)) {
    return "cannot write the input files in " + folder;
  }
  return {};
}

std::string runOne(const Sandbox& sandbox, std::string_view input) {
  return runOne(sandbox, input, {});
}

std::string runOne(const Sandbox& sandbox, std::string_view input, const FolderCheck& alsoCheck) {
  // The checks compare with a copy of their own: a run that wrote into the
  // memory holding its input would otherwise read as having changed its
  // files, and only in processes whose memory happened to lie that way.
  const std::string kept(input);
  const Split files = splitInput(kept);
  if (!sandbox.confined && mayLeaveFolder(files.control)) return {};

  std::string folder;
  if (std::string made = makeRunFolder(sandbox, files, "RUN", folder); !made.empty()) return made;
  const std::string controlPath = folder + "/F.KVX";
  const std::string sourcePath = folder + "/F.000";

  const int openBefore = openFileCount();
  // The run sees only its box writable; the checks run in the harness's
  // view again.
  if (sandbox.confined && !enterRunView()) return "cannot enter the runs' view";
  if (::chdir(folder.c_str()) != 0) {
    leaveRunView();
    return "cannot enter " + folder;
  }
  Console console = Console::capturing();
  int status = 0;
  try {
    status = runKvx("F", console);
  } catch (const std::bad_alloc&) {
    status = 255;  // as the program's main() ends when no room is left
  }
  const bool left = !sandbox.confined || leaveRunView();
  const bool back = left && ::chdir(sandbox.home.c_str()) == 0;
  const int openAfter = openFileCount();

  std::string problem;
  std::string differs;
  if (!back) {
    problem = "cannot return to " + sandbox.home;
  } else if (input != std::string_view(kept)) {
    size_t at = 0;
    while (input[at] == kept[at]) ++at;
    problem = "the run wrote into the memory holding its input, from byte " + std::to_string(at);
  } else if (status != 0 && status != 1) {
    problem = "exit status " + std::to_string(status);
  } else if (openAfter != openBefore) {
    problem = "the run left " + std::to_string(openAfter - openBefore) + " file(s) open";
  } else if (differs = compareFile(controlPath, files.control); !differs.empty()) {
    problem = "the control file " + differs;
  } else if (!mayNameAnotherSource(files.control) &&
             !(differs = compareFile(sourcePath, files.source)).empty()) {
    problem = "the source file " + differs;
  } else {
    problem = checkConsole(console.captured());
  }
  if (problem.empty() && status == 0 && alsoCheck) problem = alsoCheck(folder);
  if (!problem.empty()) {
    std::string shown = console.captured();
    if (shown.size() > 4000) {
      shown = shown.substr(0, 2000) + "\n[...]\n" + shown.substr(shown.size() - 2000);
    }
    std::fprintf(stderr, "kvx fuzz: console of the failing run:\n%s\n", shown.c_str());
  }
  removeTree(sandbox.box, false);
  return problem;
}

}  // namespace kvx::fuzz
