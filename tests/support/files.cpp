#include "tests/support/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace kvx::support {

std::string readFile(const std::filesystem::path& path) {
  // A file that cannot be opened adds nothing to the string stream, so it gives the same "" as an
  // empty file.
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path.string());
}

std::string crlf(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

std::filesystem::path scratchRoot() {
  const char* chosen = std::getenv("KVX_TEST_SCRATCH");
  const std::filesystem::path root =
      chosen != nullptr && *chosen != '\0' ? std::filesystem::path(chosen) : KVX_SCRATCH_ROOT;
  std::error_code ignored;
  // The error is dropped here because a root that is still missing makes mkdtemp() fail in
  // makeScratchFolder(), which throws.
  std::filesystem::create_directories(root, ignored);
  return root;
}

std::string makeScratchFolder(std::string_view prefix) {
  // mkdtemp() overwrites the six X's in place, so they must stay last and the string must be
  // modifiable.
  std::string pattern = (scratchRoot() / (std::string(prefix) + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
  return std::filesystem::canonical(pattern).string();
}

void removeTree(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir != nullptr) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string child = path + "/" + name;
      struct stat st {};
      // lstat() does not follow links: a symbolic link to a folder is unlinked itself, and the
      // folder it points to keeps its contents.
      if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        chmod(child.c_str(), 0700);
        removeTree(child);
      } else {
        unlink(child.c_str());
      }
    }
    closedir(dir);
  }
  rmdir(path.c_str());
}

bool makeFullDevice(const std::filesystem::path& path) {
  if (geteuid() != 0) return false;
  if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) return false;
  // The node must take a write and refuse it as a full disk does.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  bool full = false;
  if (fd >= 0) {
    full = ::write(fd, "x", 1) < 0 && errno == ENOSPC;
    ::close(fd);
  }
  if (!full) ::unlink(path.c_str());
  return full;
}

bool scratchTakesFullDevices() {
  static const bool takes = [] {
    const std::string folder = makeScratchFolder("kvx-full-");
    const bool made = makeFullDevice(folder + "/full");
    removeTree(folder);
    return made;
  }();
  return takes;
}

bool scratchTakesUnnamedFiles() {
#if defined(O_TMPFILE)
  const int fd = ::open(scratchRoot().c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  ::close(fd);
  return ::access("/proc/self/fd", X_OK) == 0;
#else
  return false;
#endif
}

}  // namespace kvx::support
