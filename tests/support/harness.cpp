#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace kvx::e2e {
namespace {

using support::readFile;
using support::removeTree;
using support::writeFile;

// Writes only the two ends, so the range between them stays a hole. With a size of 1000 and a
// 10-byte tail, the tail goes to offset 990. The size must be at least the tail's length, as the
// subtraction is unsigned.
void makeSparse(const std::string& path, const Invocation::Sparse& sparse) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const off_t tailAt = static_cast<off_t>(sparse.size - sparse.tail.size());
  const bool made =
      fd >= 0 &&
      ::pwrite(fd, sparse.head.data(), sparse.head.size(), 0) ==
          static_cast<ssize_t>(sparse.head.size()) &&
      ::pwrite(fd, sparse.tail.data(), sparse.tail.size(), tailAt) ==
          static_cast<ssize_t>(sparse.tail.size());
  if (fd >= 0) ::close(fd);
  if (!made) throw std::runtime_error("cannot make the sparse file " + path);
}

}  // namespace

bool holdsSparseFiles(uint64_t size) {
  const std::string folder = support::makeScratchFolder("kvx-e2e-sparse-");
  const std::string path = folder + "/PROBE";
  bool holds = false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    struct stat st {};
    // One byte at offset size - 1 gives the file its full length, so size must be at least 1.
    // st_blocks counts 512-byte units: the hole counts as kept when fewer than 2048 of them, 1
    // MiB, were allocated.
    holds = ::pwrite(fd, "x", 1, static_cast<off_t>(size - 1)) == 1 && ::fstat(fd, &st) == 0 &&
            st.st_blocks * 512 < (int64_t{1} << 20);
    ::close(fd);
  }
  support::removeTree(folder);
  return holds;
}

namespace {

void collect(const std::string& root, const std::string& relative, Files& files) {
  const std::string folder = relative.empty() ? root : root + "/" + relative;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string rel = relative.empty() ? name : relative + "/" + name;
    struct stat st {};
    if (lstat((root + "/" + rel).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      collect(root, rel, files);
    } else if (S_ISFIFO(st.st_mode)) {
      files[rel] = "<fifo>";  // reading it would wait for a writer
    } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
      files[rel] = "<device>";  // reading it might never end
    } else if (st.st_size > (int64_t{64} << 20)) {
      files[rel] = "<" + std::to_string(st.st_size) + " bytes>";  // a sparse input
    } else {
      files[rel] = readFile(root + "/" + rel);
    }
  }
  closedir(dir);
}

// The program under test: the invocation's own, else $KVX_PROGRAM when set
// (a wrapper that starts a build for another host), otherwise the kvx built
// with these tests.
const char* programUnderTest(const Invocation& invocation) {
  if (!invocation.program.empty()) return invocation.program.c_str();
  const char* program = std::getenv("KVX_PROGRAM");
  return program != nullptr && *program != '\0' ? program : KVX_BINARY;
}

// Whether the case starts POSIX programs: scripts, contrib/'s archiver, or
// an interpreter named by COMSPEC.
bool startsPosixPrograms(const Invocation& invocation) {
  if (invocation.withContribPath || !invocation.programs.empty() || !invocation.pathFolder.empty()) {
    return true;
  }
  for (const std::string& entry : invocation.environment) {
    if (entry.rfind("COMSPEC=", 0) == 0) return true;
  }
  return false;
}

}  // namespace

bool programIsWindows() {
  const char* host = std::getenv("KVX_PROGRAM_HOST");
  return host != nullptr && std::strcmp(host, "windows") == 0;
}

Outcome run(const Invocation& invocation) {
  const char* program = programUnderTest(invocation);
  if (programIsWindows() && startsPosixPrograms(invocation)) {
    // The Windows build cannot start them: the case is reported as skipped,
    // and its checks still run against the build of this host.
    [] { GTEST_SKIP() << "starts POSIX programs, which the Windows build cannot run"; }();
    program = KVX_BINARY;
  }
  const std::string folder = support::makeScratchFolder("kvx-e2e-");
  for (const std::string& sub : invocation.folders) mkdir((folder + "/" + sub).c_str(), 0755);
  for (const auto& [name, bytes] : invocation.inputs) writeFile(folder + "/" + name, bytes);
  for (const auto& [link, target] : invocation.hardLinks) {
    if (::link((folder + "/" + target).c_str(), (folder + "/" + link).c_str()) != 0) {
      throw std::runtime_error("cannot link " + link);
    }
  }
  for (const auto& [link, target] : invocation.symbolicLinks) {
    if (::symlink(target.c_str(), (folder + "/" + link).c_str()) != 0) {
      throw std::runtime_error("cannot make the symbolic link " + link);
    }
  }
  for (const std::string& fifo : invocation.fifos) mkfifo((folder + "/" + fifo).c_str(), 0644);
  for (const std::string& device : invocation.fullDevices) {
    if (!support::makeFullDevice(folder + "/" + device)) {
      throw std::runtime_error("cannot make the full device " + device);
    }
  }
  for (const auto& [name, sparse] : invocation.sparseFiles) makeSparse(folder + "/" + name, sparse);
  for (const std::string& name : invocation.readOnly) chmod((folder + "/" + name).c_str(), 0444);
  constexpr uid_t kNobody = 65534;
  const bool dropPrivileges = invocation.unprivileged && geteuid() == 0;
  // The build may lie where that user cannot reach it: a copy is run.
  std::string programCopy;
  if (dropPrivileges) {
    const std::string binFolder = support::makeScratchFolder("kvx-e2e-bin-");
    chmod(binFolder.c_str(), 0755);
    programCopy = binFolder + "/kvx";
    writeFile(programCopy, readFile(program));
    chmod(programCopy.c_str(), 0755);
    program = programCopy.c_str();
    chmod(folder.c_str(), 0755);
    if (chown(folder.c_str(), kNobody, kNobody) != 0) throw std::runtime_error("chown failed");
    Files made;
    collect(folder, "", made);
    for (const auto& [name, bytes] : made) {
      if (lchown((folder + "/" + name).c_str(), kNobody, kNobody) != 0) {
        throw std::runtime_error("chown failed");
      }
    }
  }
  if (programCopy.empty() && !invocation.withBundledFolder) {
    const std::string path = program;
    const std::string own = path.substr(path.rfind('/') + 1);
    const std::string above = path.substr(0, path.rfind('/'));
    struct stat bundled {};
    if (::stat((above.substr(0, above.rfind('/')) + "/libexec/kvx").c_str(), &bundled) == 0) {
      const std::string binFolder = support::makeScratchFolder("kvx-e2e-bin-");
      programCopy = binFolder + "/" + own;
      // A link costs nothing; across file systems, a copy.
      if (::link(program, programCopy.c_str()) != 0) {
        writeFile(programCopy, readFile(program));
        chmod(programCopy.c_str(), 0755);
      }
      program = programCopy.c_str();
    }
  }
  for (const auto& [name, bytes] : invocation.programs) {
    writeFile(folder + "/" + name, bytes);
    chmod((folder + "/" + name).c_str(), 0755);
  }

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("COMSPEC=", 0) == 0) continue;
    // An extra entry of the same name takes the place of the inherited one.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& extra : invocation.environment) replaced |= extra.rfind(name, 0) == 0;
    if (replaced) continue;
    if (entry.rfind("PATH=", 0) == 0) {
      if (invocation.withContribPath) {
        entry = std::string("PATH=") + KVX_CONTRIB_DIR + ":" + entry.substr(5);
      }
      if (!invocation.pathFolder.empty()) {
        entry = "PATH=" + folder + "/" + invocation.pathFolder + ":" + entry.substr(5);
      }
    }
    env.push_back(entry);
  }
  for (const std::string& extra : invocation.environment) env.push_back(extra);

  // Beside the scratch folder, so that it is none of the files the run left.
  const std::string errorsFile = folder + ".errors";
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    if (invocation.captureErrors) {
      const int errors = open(errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (errors < 0 || dup2(errors, STDERR_FILENO) < 0) _exit(123);
      close(errors);
    }
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, STDIN_FILENO);
    if (devnull != STDIN_FILENO) close(devnull);
    const std::string cwd =
        invocation.workingFolder.empty() ? folder : folder + "/" + invocation.workingFolder;
    mkdir(cwd.c_str(), 0755);
    if (chdir(cwd.c_str()) != 0) _exit(120);
    if (dropPrivileges && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 ||
                           setuid(kNobody) != 0)) {
      _exit(122);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program));
    for (const std::string& a : invocation.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (invocation.addressSpaceLimit != 0) {
      const rlimit limit{invocation.addressSpaceLimit, invocation.addressSpaceLimit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(122);
    }
    alarm(invocation.timeLimit);  // a run that hangs is killed rather than stalling the suite
    for (int number : invocation.ignoredSignals) ::signal(number, SIG_IGN);
    for (int fd : invocation.closedDescriptors) close(fd);
    execve(program, argv.data(), envp.data());
    _exit(121);
  }
  close(pipeEnds[1]);
  Outcome outcome;
  char buffer[65536];
  bool signalled = invocation.signal == 0;
  const std::string signalFile = folder + "/" + invocation.signalWhenExists;
  for (;;) {
    if (!signalled && access(signalFile.c_str(), F_OK) == 0) {
      kill(child, invocation.signal);
      signalled = true;
    }
    pollfd ready{pipeEnds[0], POLLIN, 0};
    if (poll(&ready, 1, signalled ? -1 : 2) == 0) continue;
    size_t room = sizeof buffer;
    if (invocation.outputLimit >= 0) {
      const size_t left = static_cast<size_t>(invocation.outputLimit) - outcome.console.size();
      if (left == 0) break;
      room = left < room ? left : room;
    }
    ssize_t n = read(pipeEnds[0], buffer, room);
    if (n <= 0) break;
    outcome.console.append(buffer, static_cast<size_t>(n));
  }
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  collect(folder, "", outcome.files);
  removeTree(folder);
  if (invocation.captureErrors) {
    outcome.errors = readFile(errorsFile);
    ::unlink(errorsFile.c_str());
  }
  if (!programCopy.empty()) removeTree(programCopy.substr(0, programCopy.rfind('/')));
  return outcome;
}

int startProgram(const Launch& launch) {
  std::vector<std::string> environment = launch.environment;
  const std::string capture = launch.capture;
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    char out[4096];
    char err[4096];
    std::snprintf(out, sizeof out, "%s/out.%ld", capture.c_str(), static_cast<long>(getpid()));
    std::snprintf(err, sizeof err, "%s/err.%ld", capture.c_str(), static_cast<long>(getpid()));
    dup2(open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    dup2(open(err, O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    if (chdir(launch.folder.c_str()) != 0) _exit(120);
    std::vector<char*> args;
    for (const std::string& a : launch.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    alarm(launch.timeLimit);  // a run that hangs is killed rather than stalling the suite
    execve(args[0], args.data(), envp.data());
    _exit(121);
  }
  return pid;
}

Finished finishProgram(int pid, const std::string& capture) {
  int status = 0;
  waitpid(pid, &status, 0);
  Finished finished;
  finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const std::string out = capture + "/out." + std::to_string(pid);
  const std::string err = capture + "/err." + std::to_string(pid);
  finished.out = readFile(out);
  finished.err = readFile(err);
  unlink(out.c_str());
  unlink(err.c_str());
  return finished;
}

Outcome run(const std::vector<std::string>& arguments, const Files& inputs) {
  Invocation invocation;
  invocation.arguments = arguments;
  invocation.inputs = inputs;
  return run(invocation);
}

std::string heading(int line) { return "\r\nERROR, LINE " + std::to_string(line) + " \r\n"; }

std::string banner() {
  const std::string rule(35, '\xC4');
  return crlf({rule, " KAVEX 2.0", rule, "Written December 2026 by the KVX developers",
               "If KVX saves you time, please support its",
               "development by writing to us at the address below:", "",
               "        KVX Animation Tools", "        Post Office Box 1999",
               "        Frameton, FR 00999", "", rule});
}

namespace {

// Console items laid out as on a pipe: an item that does not fit the rest of
// the 80-column row starts a new row unless the row is empty.
struct Layout {
  std::string text;
  int used = 0;

  void item(std::string_view bytes) {
    // After an over-long item 80 - used is negative, so the next item starts a new row. At 75
    // columns a 5-byte item still fits and a 6-byte one does not.
    if (used > 0 && static_cast<int>(bytes.size()) > 80 - used) lineEnd();
    text.append(bytes);
    used += static_cast<int>(bytes.size());
  }
  void lineEnd() {
    text += "\r\n";
    used = 0;
  }
};

}  // namespace

std::string parsingDots(int lines) {
  Layout out;
  out.item("Parsing");
  // "Parsing" takes 7 columns, so 73 dots share its row and the 74th starts the next. The last row
  // is left open.
  for (int i = 0; i < lines; ++i) out.item(".");
  return banner() + out.text;
}

std::string parsedRun(int lines, int sortDots, int variables) {
  Layout out;
  // Ends the row that parsingDots() left open, which is why this layout may count its columns from
  // 0.
  out.lineEnd();
  out.item("Sorting keyframed variables");
  for (int i = 0; i < sortDots; ++i) out.item(".");
  out.lineEnd();
  out.item("Initializing");
  for (int i = 0; i < variables; ++i) out.item(".");
  out.lineEnd();
  return parsingDots(lines) + out.text;
}

std::string message(std::initializer_list<std::string_view> pieces) {
  Layout out;
  for (std::string_view piece : pieces) out.item(piece);
  out.lineEnd();
  return out.text;
}

std::string frameProgress(const std::vector<int>& frames) {
  Layout out;
  for (int frame : frames) {
    // Pads to three digits: 7 gives "007", and 42 gives "0042", cut to "042". Number and "FRAME "
    // are separate items, so a row can break between them: eight frames fill 72 columns, the ninth
    // "FRAME " reaches 78, and "009" moves to the next row.
    const std::string digits = "00" + std::to_string(frame);
    out.item("FRAME ");
    out.item(digits.substr(digits.size() - 3));
  }
  return out.text;
}

}  // namespace kvx::e2e
