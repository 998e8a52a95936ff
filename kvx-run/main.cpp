// kvx-run: renders the frames of a batch file that kvx wrote, on Linux.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kvx-run/batch_script.h"
#include "kvx-run/options.h"
#include "kvx-run/plan.h"
#include "kvx-run/runner.h"
#include "text/files.h"
#include "text/strings.h"
#include "text/version.h"

namespace {

int usageError(const std::string& text) {
  std::fprintf(stderr, "kvx-run: %s\nTry 'kvx-run --help' for more information.\n", text.c_str());
  return 2;
}

int failure(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kvx::run;
  const ParsedOptions parsed = parseOptions(argc, argv);
  if (parsed.help) {
    std::fputs(usageText(), stdout);
    return 0;
  }
  if (parsed.version) {
    std::printf("kvx-run %s\n", kvx::kVersion);
    return 0;
  }
  if (!parsed.error.empty()) return usageError(parsed.error);
  const Options& options = parsed.options;

  std::ifstream in(options.batchFile, std::ios::binary);
  if (!in) {
    // As kvx finds its files: "anim.bat" opens ANIM.BAT.
    const kvx::Result<kvx::ResolvedName> found =
        kvx::resolveName(options.batchFile, kvx::Purpose::reading);
    if (found.ok() && found.value().kind == kvx::ResolvedName::Kind::file) {
      in.open(found.value().hostPath, std::ios::binary);
    }
  }
  if (!in) return failure("kvx-run: cannot open " + options.batchFile);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const ReadScript read = readBatchScript(bytes.str(), options.batchFile);
  if (!read.ok()) return failure(read.error);

  const Plan plan = planRun(read.script, options.arguments);
  if (plan.end == Plan::End::loops) {
    return failure(options.batchFile + ":" + std::to_string(plan.line) +
                   ": not a KVX batch file: it comes back to this line and would never end");
  }

  RunRequest request;
  request.script = &read.script;
  request.options = &options;
  std::error_code failed;
  request.animationFolder = std::filesystem::current_path(failed).string();
  // Upper case, as DOS names are: "anim.bat" and "ANIM.BAT" are one batch file.
  request.batchName = kvx::upperCase(std::filesystem::path(options.batchFile).filename().string());

  // The batch file's lines are printed only when it runs as a whole.
  for (const PlanStep& step : plan.steps) {
    if (step.block >= 0) {
      const int frame = read.script.blocks[step.block].frame;
      if (options.frameRange && (frame < options.firstFrame || frame > options.lastFrame)) continue;
    } else if (options.frameRange || options.list) {
      continue;
    }
    request.steps.push_back(step);
  }
  const bool stoppedEarly = plan.end == Plan::End::missingLabel || plan.warned;
  if (options.singleFrame && request.steps.empty()) {
    return failure("kvx-run: frame " + std::to_string(options.firstFrame) + " is not rendered by " +
                   options.batchFile + (options.arguments[0].empty() ? "" : " for these arguments"));
  }

  int status = 0;
  if (options.list) {
    status = listPlan(request);
  } else if (!request.steps.empty() || !stoppedEarly) {
    status = runPlan(request);
  }
  if (status != 0) return status;
  if (plan.end == Plan::End::missingLabel) {
    return failure("kvx-run: " + options.batchFile + ":" + std::to_string(plan.line) +
                   ": label " + plan.label + " not found");
  }
  if (plan.warned) {
    // A whole run has printed the batch file's own usage text.
    if (options.list || options.frameRange) {
      return failure("kvx-run: " + options.batchFile + " has no frame " + options.arguments[0] +
                     " to start at");
    }
    return 2;
  }
  return 0;
}
