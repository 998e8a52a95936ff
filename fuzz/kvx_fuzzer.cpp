// libFuzzer target: one whole run per input (see one_run.h for the input's
// form and the checks). A broken check aborts, so libFuzzer keeps the input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/one_run.h"

namespace {

kvx::fuzz::Sandbox sandbox;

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
kvx::fuzz::Role roleOf(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    for (const char* flag : {"-jobs=", "-workers=", "-fork="}) {
      if (arg.rfind(flag, 0) == 0 && std::atoi(arg.c_str() + std::strlen(flag)) > 0) {
        return kvx::fuzz::Role::startsWorkers;
      }
    }
  }
  return kvx::fuzz::Role::runsInputs;
}

void tidyAtExit() { kvx::fuzz::tidyUp(sandbox); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  sandbox = kvx::fuzz::prepareProcess(libFuzzerFolders(*argc, *argv), roleOf(*argc, *argv));
  std::atexit(tidyAtExit);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem =
      kvx::fuzz::runOne(sandbox, std::string_view(reinterpret_cast<const char*>(data), size));
  if (!problem.empty()) {
    std::fprintf(stderr, "kvx fuzz: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
