// The plain copy that a run is compared with: copies the named files from
// one folder into another through a 64 KiB buffer, one open, read loop,
// create, write loop and close per file, as a run does per frame file.
// With --place each file is put in place whole, as a run puts its frame
// files: written without a name in its folder and then named, a file of
// that name removed just before (where the file system cannot write a file
// without a name: under a temporary name, renamed into place).
//
//   kvx_bench_copy [--place] FROM TO NAME...
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A file written without a name in `folder`, or -1.
int createUnnamed(const std::string& folder) {
#ifdef O_TMPFILE
  return ::open(folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
#else
  (void)folder;
  return -1;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const bool place = argc > 1 && std::strcmp(argv[1], "--place") == 0;
  if (place) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: kvx_bench_copy [--place] FROM TO NAME...\n");
    return 2;
  }
  static char buffer[64 * 1024];
  const std::string from = argv[1];
  const std::string to = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string target = to + "/" + argv[i];
    const std::string named = to + "/.copy.tmp";
    const int in = ::open((from + "/" + argv[i]).c_str(), O_RDONLY | O_CLOEXEC);
    int out = place ? createUnnamed(to) : -1;
    const bool unnamed = out >= 0;
    if (!unnamed) {
      const std::string& path = place ? named : target;
      out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    }
    if (in < 0 || out < 0) {
      std::fprintf(stderr, "kvx_bench_copy: cannot copy %s\n", argv[i]);
      return 1;
    }
    for (;;) {
      const ssize_t n = ::read(in, buffer, sizeof buffer);
      if (n <= 0) break;
      if (::write(out, buffer, static_cast<size_t>(n)) != n) {
        std::fprintf(stderr, "kvx_bench_copy: cannot write %s\n", argv[i]);
        return 1;
      }
    }
    ::close(in);
    bool placed = true;
    if (unnamed) {
      const std::string self = "/proc/self/fd/" + std::to_string(out);
      (void)::unlink(target.c_str());
      placed = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    ::close(out);
    if (place && !unnamed) placed = std::rename(named.c_str(), target.c_str()) == 0;
    if (!placed) {
      std::fprintf(stderr, "kvx_bench_copy: cannot put %s in place\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
