// Runs one program in a folder and prints its wall time in seconds, its
// peak resident memory in KiB and the processor time it used (user and
// system, with every program it waited for), as "SECONDS KIB CPU". The program's standard
// output goes to /dev/null. The program is spawned without a copy of this
// one, so the peak is the program's own.
//
//   kvx_bench_measure FOLDER PROGRAM ARGUMENT...   (PROGRAM an absolute path)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kvx_bench_measure FOLDER PROGRAM ARGUMENT...\n");
    return 2;
  }
  if (::chdir(argv[1]) != 0) {
    std::fprintf(stderr, "kvx_bench_measure: no folder %s\n", argv[1]);
    return 1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (::posix_spawn(&child, argv[2], &actions, nullptr, argv + 2, environ) != 0) {
    std::fprintf(stderr, "kvx_bench_measure: cannot start %s\n", argv[2]);
    return 1;
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(child, &status, 0, &usage) != child) return 1;
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "kvx_bench_measure: %s failed (status %d)\n", argv[2], status);
    return 1;
  }
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("%.6f %ld %.6f\n", wall.count(), usage.ru_maxrss, cpu);
  return 0;
}
