#include "fuzz/engine.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/confine.h"

extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t), void (*free_hook)(const volatile void*));

namespace kvx::fuzz {
namespace {

Sandbox sandbox;

// The folders libFuzzer writes to: the current one (crash files, worker
// logs), the first corpus folder and the artifact folders of the command
// line.
std::vector<std::string> libFuzzerFolders(int argc, char** argv) {
  std::vector<std::string> folders;
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) != nullptr) folders.emplace_back(cwd);
  bool corpus = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path="}) {
      const std::string prefix = flag;
      if (arg.rfind(prefix, 0) != 0) continue;
      std::string path = arg.substr(prefix.size());
      const size_t slash = path.rfind('/');
      path = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
      folders.push_back(path);
    }
    // New inputs go to the first corpus folder only.
    if (!corpus && !arg.empty() && arg[0] != '-' && ::access(arg.c_str(), F_OK) == 0) {
      folders.push_back(arg);
      corpus = true;
    }
  }
  return folders;
}

// A process given -jobs, -workers or -fork starts the processes that run
// the inputs; they are started without those flags.
Role roleOf(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    for (const char* flag : {"-jobs=", "-workers=", "-fork="}) {
      if (arg.rfind(flag, 0) == 0 && std::atoi(arg.c_str() + std::strlen(flag)) > 0) {
        return Role::startsWorkers;
      }
    }
  }
  return Role::runsInputs;
}

void tidyAtExit() { tidyUp(sandbox); }

// A run sees the fuzzing engine's folders read-only (see makeRunView). The
// engine writes its find from the handler of a crash, a sanitizer report,
// a timeout or an allocation over its limit, which may come while a run is
// going on: each of those first goes back to the harness's view.

// The signals the engine or the sanitizers handle, and their handlers.
constexpr int kHandled[] = {SIGSEGV, SIGBUS, SIGABRT, SIGILL,  SIGFPE, SIGALRM,
                            SIGINT,  SIGTERM, SIGXFSZ, SIGUSR1, SIGUSR2};
struct sigaction handlers[NSIG];

void backToTheHarness(int signal, siginfo_t* info, void* context) {
  const int saved = errno;
  const bool running = inRunView();
  const int folder = running ? ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
  if (running) leaveRunView();
  const struct sigaction& handler = handlers[signal];
  if ((handler.sa_flags & SA_SIGINFO) != 0) {
    handler.sa_sigaction(signal, info, context);
  } else {
    handler.sa_handler(signal);
  }
  // A handler that returns (the engine's timer, a timeout not reached
  // yet) lets the run go on where it was.
  if (running && enterRunView() && folder >= 0) (void)::fchdir(folder);
  if (folder >= 0) ::close(folder);
  errno = saved;
}

// Once, when the engine's handlers are in place (at the first input).
void guardHandlers() {
  for (int signal : kHandled) {
    struct sigaction current = {};
    if (::sigaction(signal, nullptr, &current) != 0) continue;
    const bool function = (current.sa_flags & SA_SIGINFO) != 0
                              ? current.sa_sigaction != nullptr
                              : current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
    if (!function) continue;
    handlers[signal] = current;
    struct sigaction guard = current;
    guard.sa_flags |= SA_SIGINFO;
    guard.sa_sigaction = backToTheHarness;
    ::sigaction(signal, &guard, nullptr);
  }
}

// The engine's limit on one allocation (-malloc_limit_mb, else
// -rss_limit_mb, else 2048 MiB; 0 for none).
size_t mallocLimitMb = 2048;

size_t mallocLimitOf(int argc, char** argv) {
  long rss = 2048;
  long malloc = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("-rss_limit_mb=", 0) == 0) rss = std::atol(arg.c_str() + 14);
    if (arg.rfind("-malloc_limit_mb=", 0) == 0) malloc = std::atol(arg.c_str() + 17);
  }
  const long limit = malloc > 0 ? malloc : rss;
  return limit > 0 ? static_cast<size_t>(limit) : 0;
}

// Installed before the engine's own hook, which ends the process on an
// allocation over the limit.
void allocationHook(const volatile void*, size_t size) {
  if (mallocLimitMb != 0 && (size >> 20) >= mallocLimitMb) leaveRunView();
}

}  // namespace

void prepareForEngine(int* argc, char*** argv) {
  sandbox = prepareProcess(libFuzzerFolders(*argc, *argv), roleOf(*argc, *argv));
  std::atexit(tidyAtExit);
  mallocLimitMb = mallocLimitOf(*argc, *argv);
  __sanitizer_install_malloc_and_free_hooks(allocationHook, nullptr);
}

int testOneInput(InputCheck check, const uint8_t* data, size_t size) {
  static const bool guarded = (guardHandlers(), true);
  (void)guarded;
  const std::string problem = check(sandbox, std::string_view(reinterpret_cast<const char*>(data), size));
  if (!problem.empty()) {
    std::fprintf(stderr, "kvx fuzz: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}

}  // namespace kvx::fuzz

// The sanitizers' summary line, which every report of theirs prints
// before the process ends: the run's view is left first.
extern "C" void __sanitizer_report_error_summary(const char* summary) {
  kvx::fuzz::leaveRunView();
  (void)!::write(STDERR_FILENO, summary, std::strlen(summary));
  (void)!::write(STDERR_FILENO, "\n", 1);
}


