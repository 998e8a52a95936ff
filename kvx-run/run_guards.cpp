#include "kvx-run/run_guards.h"

#include "kvx-run/scratch.h"
#include "text/strings.h"
#include "text/whole_file.h"

namespace kvx::run {

std::optional<std::string> stateFolderLink(Env& env, const std::string& animationFolder,
                                           const std::string& batchName) {
  std::vector<std::string> folders = {kStateFolder};
  for (const char* part : {"claims", "done", "outputs", "logs"}) {
    folders.push_back(std::string(kStateFolder) + "/" + part);
    folders.push_back(folders.back() + "/" + batchName);
  }
  folders.push_back(std::string(kStateFolder) + "/digests");
  for (const std::string& folder : folders) {
    const OwnKind kind = env.ownKind(animationFolder + "/" + folder);
    if (kind == OwnKind::link) {
      return "kvx-run: " + folder + " is a symbolic link; refusing to use it";
    }
    // Nothing lies below a missing state folder.
    if (kind == OwnKind::missing && folder == kStateFolder) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> jobLogOntoInput(const std::string& jobLog,
                                           const std::vector<RunInput>& inputs) {
  for (const RunInput& input : inputs) {
    if (!input.path.empty() && sameFile(jobLog, input.path)) {
      return "kvx-run: " + jobLog + ": refusing to write the job log onto " + input.role;
    }
  }
  return std::nullopt;
}

std::optional<std::string> staleBatchFile(Env& env, const std::string& batchPath,
                                          const std::string& shown,
                                          const std::vector<std::string>& madeFrom) {
  const std::optional<FileLook> batch = env.look(batchPath);
  if (!batch) return std::nullopt;
  for (const std::string& path : madeFrom) {
    if (path.empty()) continue;
    const std::optional<FileLook> input = env.look(path);
    if (input && input->regular && input->modified > batch->modified) {
      return "kvx-run: " + shown + " is older than " + std::string(lastPathPart(path)) +
             "; run kvx again (or give --stale to render it as it is)";
    }
  }
  return std::nullopt;
}

}  // namespace kvx::run
