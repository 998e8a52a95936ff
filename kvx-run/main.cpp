// kvx-run: renders the frames of a batch file that kvx wrote, on Linux.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "kvx-run/batch_script.h"
#include "kvx-run/options.h"
#include "kvx-run/plan.h"
#include "kvx-run/progress.h"
#include "kvx-run/runner.h"
#include "kvx-run/typed_command.h"
#include "text/console.h"
#include "text/files.h"
#include "text/processes.h"
#include "text/strings.h"
#include "text/version.h"
#include "text/whole_file.h"

namespace {

int usageError(const std::string& text) {
  std::fprintf(stderr, "kvx-run: %s\nTry 'kvx-run --help' for more information.\n",
               kvx::shownControls(text, kvx::terminalKindOf(2)).c_str());
  return 2;
}

int failure(const std::string& text) {
  // A name from the batch file may hold control bytes.
  std::fprintf(stderr, "%s\n", kvx::shownControls(text, kvx::terminalKindOf(2)).c_str());
  return 2;
}

// The batch file's bytes and the name it was found under. The name is
// tried as it is, then as kvx finds its files ("anim.bat" opens ANIM.BAT),
// then with ".BAT" added when it has no extension, as the batch file's own
// usage line names it ("kvx-run ORBIT"). Empty `error` when it was read.
struct BatchFile {
  std::string bytes;
  std::string foundAs;
  std::string error;
};

BatchFile readBatchFile(const std::string& name) {
  BatchFile batch;
  std::vector<std::string> tried = {name};
  if (kvx::lastPathPart(name).find('.') == std::string::npos) tried.push_back(name + ".BAT");
  for (const std::string& candidate : tried) {
    std::vector<std::string> paths = {candidate};
    const kvx::Result<kvx::ResolvedName> found =
        kvx::resolveName(candidate, kvx::Purpose::reading);
    if (found.ok() && found.value().kind == kvx::ResolvedName::Kind::file) {
      paths.push_back(found.value().hostPath);
    }
    for (const std::string& path : paths) {
      kvx::WholeFile read = kvx::readWholeFile(path);
      if (read.notRegular) {
        batch.error = "kvx-run: cannot open " + name + ": not a regular file";
        return batch;
      }
      if (read.ok()) {
        batch.bytes = std::move(read.bytes);
        batch.foundAs = path;
        return batch;
      }
    }
  }
  batch.error = "kvx-run: cannot open " + name;
  return batch;
}

// Puts the frames' commands back in the case the user typed them, from the
// control file named by --control or beside the batch file (its own name
// with .KVX); an error text when --control names one that cannot be read.
std::string typeCommands(const kvx::run::Options& options, const std::string& batchPath,
                         kvx::run::BatchScript& script) {
  std::string name = options.controlFile;
  if (name.empty()) {
    const size_t slash = batchPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : batchPath.substr(0, slash + 1);
    std::string base(kvx::lastPathPart(batchPath));
    base = base.substr(0, base.find_last_of('.'));
    const kvx::Result<kvx::ResolvedName> found =
        kvx::resolveName(folder + base + ".KVX", kvx::Purpose::reading);
    if (!found.ok() || found.value().kind != kvx::ResolvedName::Kind::file) return {};
    name = found.value().hostPath;
  }
  const kvx::WholeFile control = kvx::readWholeFile(name);
  if (!control.ok()) {
    if (options.controlFile.empty()) return {};
    return "kvx-run: cannot read the control file " + name +
           (control.notRegular ? ": not a regular file" : "");
  }
  const std::optional<std::string> typed = kvx::run::typedCommandText(control.bytes);
  if (!typed) return {};
  for (kvx::run::FrameBlock& block : script.blocks) {
    if (std::optional<std::string> command = kvx::run::inTypedCase(*typed, block.command)) {
      block.command = std::move(*command);
      block.typedCase = true;
    }
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kvx::run;
  const ParsedOptions parsed = parseOptions(argc, argv, coresToUse());
  if (parsed.help) {
    std::fputs(usageText(), stdout);
    return 0;
  }
  if (parsed.version) {
    std::fputs(kvx::versionText("kvx-run").c_str(), stdout);
    return 0;
  }
  if (!parsed.error.empty()) return usageError(parsed.error);
  const Options& options = parsed.options;

  // As make -C: the folder first, then every name from there.
  if (!options.folder.empty() && !kvx::enterFolder(options.folder).ok()) {
    return failure("kvx-run: cannot enter the folder " + options.folder);
  }
  const BatchFile batch = readBatchFile(options.batchFile);
  if (!batch.error.empty()) return failure(batch.error);
  ReadScript read = readBatchScript(batch.bytes, options.batchFile);
  if (!read.ok()) return failure(read.error);

  if (!options.commandGiven) {
    const std::string error = typeCommands(options, batch.foundAs, read.script);
    if (!error.empty()) return failure(error);
  }
  const Plan plan = planRun(read.script, options.arguments);
  if (plan.end == Plan::End::loops) {
    return failure(options.batchFile + ":" + std::to_string(plan.line) +
                   ": not a KVX batch file: it comes back to this line and would never end");
  }

  RunRequest request;
  request.script = &read.script;
  request.options = &options;
  request.animationFolder = kvx::currentFolder();
  // Upper case, as DOS names are: "anim.bat" and "ANIM.BAT" are one batch file.
  request.batchName = kvx::upperCase(kvx::lastPathPart(batch.foundAs));
  request.progressBar = barWanted(kvx::onTerminal(2), std::getenv("TERM"));

  // The batch file's lines are printed only when it runs as a whole.
  for (const PlanStep& step : plan.steps) {
    if (step.block >= 0) {
      const int frame = read.script.blocks[step.block].frame;
      if (options.frameRange && !options.frames.test(static_cast<size_t>(frame))) continue;
    } else if (options.frameRange || options.list || options.dryRun) {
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
  if (options.dryRun) {
    status = dryRunPlan(request);
  } else if (options.list) {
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
    if (options.list || options.frameRange || options.dryRun) {
      return failure("kvx-run: " + options.batchFile + " has no frame " + options.arguments[0] +
                     " to start at");
    }
    return 2;
  }
  return 0;
}
