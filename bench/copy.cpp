// The plain copy that a run is compared with: copies the named files from
// one folder into another through a 64 KiB buffer, one open, read loop,
// create, write loop and close per file, as a run does per frame file.
// With --rename each file is written under a temporary name and renamed
// into place, as a run puts its frame files in place whole.
//
//   kvx_bench_copy [--rename] FROM TO NAME...
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  const bool rename = argc > 1 && std::strcmp(argv[1], "--rename") == 0;
  if (rename) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: kvx_bench_copy [--rename] FROM TO NAME...\n");
    return 2;
  }
  static char buffer[64 * 1024];
  const std::string from = argv[1];
  const std::string to = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string target = to + "/" + argv[i];
    const std::string written = rename ? to + "/.copy.tmp" : target;
    const int in = ::open((from + "/" + argv[i]).c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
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
    ::close(out);
    if (rename && std::rename(written.c_str(), target.c_str()) != 0) {
      std::fprintf(stderr, "kvx_bench_copy: cannot rename into %s\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
