#include "fuzz/confine.h"

#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>

namespace kvx::fuzz {
namespace {

// A mount point of /proc/self/mountinfo, whose blanks, tabs, newlines and
// backslashes stand as octal escapes.
std::string unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

struct Mount {
  std::string point;
  bool readOnly = false;
  bool noExec = false;
};

std::vector<Mount> currentMounts() {
  std::vector<Mount> mounts;
  std::ifstream info("/proc/self/mountinfo");
  std::string line;
  while (std::getline(info, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point, options;
    if (!(fields >> id >> parent >> device >> root >> point >> options)) continue;
    Mount m;
    m.point = unescape(point);
    m.readOnly = options == "ro" || options.rfind("ro,", 0) == 0;
    m.noExec = ("," + options + ",").find(",noexec,") != std::string::npos;
    mounts.push_back(m);
  }
  return mounts;
}

// The two views (mount namespaces) of a process that runs inputs, and the
// thread that is in the runs' view while one runs.
int harnessView = -1;
int runView = -1;
volatile sig_atomic_t runThread = 0;

pid_t threadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// A thread that shares its file system attributes (its current folder)
// with others cannot change its mount namespace: it takes its own first.
bool switchTo(int view) {
  if (::setns(view, CLONE_NEWNS) == 0) return true;
  return errno == EINVAL && ::unshare(CLONE_FS) == 0 && ::setns(view, CLONE_NEWNS) == 0;
}

int currentView() { return ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC); }

}  // namespace

bool confineWrites(const std::vector<std::string>& writable, const std::vector<std::string>& sealed,
                   const std::vector<std::string>& reopened) {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  // Nothing done here may reach the mounts of other processes.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;

  // Each folder becomes a mount of its own, which keeps its access when
  // everything around it becomes read-only; one made later lies over one
  // made before that holds it.
  std::vector<std::string> keep;
  auto ownMount = [&keep](const std::string& folder, bool write) {
    char real[PATH_MAX];
    if (::realpath(folder.c_str(), real) == nullptr) return false;
    keep.emplace_back(real);
    unsigned long flags = MS_REMOUNT | MS_BIND | MS_NODEV | MS_NOSUID;
    if (!write) flags |= MS_RDONLY;
    return ::mount(real, real, nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, real, nullptr, flags, nullptr) == 0;
  };
  for (const std::string& folder : writable) {
    if (!ownMount(folder, true)) return false;
  }
  for (const std::string& folder : sealed) {
    if (!ownMount(folder, false)) return false;
  }
  for (const std::string& folder : reopened) {
    if (!ownMount(folder, true)) return false;
  }

  for (const Mount& m : currentMounts()) {
    bool kept = false;
    for (const std::string& k : keep) kept = kept || k == m.point;
    if (kept || m.readOnly) continue;
    unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NODEV | MS_NOSUID;
    if (m.noExec) flags |= MS_NOEXEC;
    if (::mount(nullptr, m.point.c_str(), nullptr, flags, nullptr) != 0) return false;
  }

  // The current folder still stands on the mount it was entered through;
  // entering it again by name reaches a writable mount over it, if any.
  char current[PATH_MAX];
  if (::getcwd(current, sizeof current) == nullptr || ::chdir(current) != 0) return false;

  // The check: the root cannot be written and no device opens.
  if (::access("/", W_OK) == 0 || errno != EROFS) return false;
  const int device = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (device >= 0) {
    ::close(device);
    return false;
  }
  return true;
}

bool makeRunView(const std::vector<std::string>& harnessOnly) {
  char current[PATH_MAX];
  if (::getcwd(current, sizeof current) == nullptr) return false;
  harnessView = currentView();
  if (harnessView < 0 || ::unshare(CLONE_NEWNS) != 0) return false;
  bool made = true;
  for (const std::string& folder : harnessOnly) {
    // Each is a mount of its own in the harness's view (confineWrites).
    char real[PATH_MAX];
    made = made && ::realpath(folder.c_str(), real) != nullptr &&
           ::mount(nullptr, real, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NODEV | MS_NOSUID,
                   nullptr) == 0 &&
           ::access(real, W_OK) != 0 && errno == EROFS;
  }
  if (made) runView = currentView();
  // Back to the harness's view, and into its current folder, either way.
  const bool back = switchTo(harnessView) && ::chdir(current) == 0;
  if (!made || runView < 0 || !back) {
    if (runView >= 0) ::close(runView);
    runView = -1;
    return false;
  }
  return true;
}

bool enterRunView() {
  if (runView < 0 || !switchTo(runView)) return false;
  runThread = threadId();
  return true;
}

bool inRunView() { return runThread != 0 && runThread == threadId(); }

bool leaveRunView() {
  if (!inRunView()) return false;
  if (!switchTo(harnessView)) return false;
  runThread = 0;
  return true;
}

bool mayLeaveFolder(std::string_view controlFile) {
  return controlFile.find_first_of("/\\") != std::string_view::npos;
}

}  // namespace kvx::fuzz
