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
#include "kvx-run/run_guards.h"
#include "kvx-run/runner.h"
#include "kvx-run/typed_command.h"
#include "text/ascii.h"
#include "text/children.h"
#include "text/console.h"
#include "text/environment.h"
#include "text/files.h"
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

// `name` is the batch file's name in the current folder; `shown` is how
// the user named it.
BatchFile readBatchFile(const std::string& name, const std::string& shown) {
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
        batch.error = "kvx-run: cannot open " + shown + ": not a regular file";
        return batch;
      }
      if (read.ok()) {
        batch.bytes = std::move(read.bytes);
        batch.foundAs = path;
        return batch;
      }
    }
  }
  batch.error = "kvx-run: cannot open " + shown;
  return batch;
}

// The control file named by --control, or the one beside the batch file
// (its own name with .KVX, in any case); empty when there is none. The
// batch file is in the current folder, so only its own name takes the DOS
// name rules, however long the folder's path.
std::string controlFileOf(const kvx::run::Options& options, const std::string& batchPath) {
  if (!options.controlFile.empty()) return options.controlFile;
  std::string base(kvx::lastPathPart(batchPath));
  base = base.substr(0, base.find_last_of('.'));
  for (const std::string& name : {base + ".KVX", base + ".kvx", kvx::upperCase(base) + ".KVX"}) {
    if (kvx::isRegularFile(name)) return name;
  }
  const kvx::Result<kvx::ResolvedName> found =
      kvx::resolveName(base + ".KVX", kvx::Purpose::reading);
  if (!found.ok() || found.value().kind != kvx::ResolvedName::Kind::file) return {};
  return found.value().hostPath;
}

// The folder to run in for a batch file named by a path, from the current
// folder: the batch file's folder, less the folders that its frame names
// start with (kvx names its files from the folder it ran in, so that
// "kvx sub/anim" writes SUB/ANIM.001 into sub/ANIM.BAT). Empty to stay.
std::string animationFolderOf(const std::string& batchFile, const kvx::run::BatchScript& script) {
  const size_t slash = batchFile.find_last_of('/');
  if (slash == std::string::npos) return {};
  std::string folder = slash == 0 ? "/" : batchFile.substr(0, slash);
  if (script.blocks.empty()) return folder;
  const kvx::run::FrameBlock& block = script.blocks.front();
  std::string name = block.fromArchive ? block.archive : block.frameFile;
  for (char& c : name) c = c == '\\' ? '/' : c;
  // Each folder part of the name, from its last, takes one off the end.
  for (size_t end = name.find_last_of('/'); end != std::string::npos && end > 0;
       end = name.find_last_of('/', end - 1)) {
    const size_t start = name.find_last_of('/', end - 1);
    const std::string part = name.substr(start == std::string::npos ? 0 : start + 1,
                                         end - (start == std::string::npos ? 0 : start + 1));
    const size_t cut = folder.find_last_of('/');
    const std::string last = cut == std::string::npos ? folder : folder.substr(cut + 1);
    if (!kvx::equalIgnoringCase(last, part)) return {};  // not where kvx ran: stay
    folder = cut == std::string::npos ? "." : cut == 0 ? "/" : folder.substr(0, cut);
    if (start == std::string::npos) break;
  }
  return folder;
}

// The host path of a DOS-style name of the batch file, from the current
// folder; empty when it names no file.
std::string hostPathOf(const std::string& name) {
  const kvx::Result<kvx::ResolvedName> found = kvx::resolveName(name, kvx::Purpose::reading);
  if (!found.ok() || found.value().kind != kvx::ResolvedName::Kind::file) return {};
  return found.value().hostPath;
}

// Puts the frames' commands back in the case the user typed them, from the
// control file at `name` (controlFileOf); an error text when --control
// names one that cannot be read.
std::string typeCommands(const kvx::run::Options& options, const std::string& name,
                         const kvx::WholeFile& control, kvx::run::BatchScript& script) {
  if (name.empty()) return {};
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
  BatchFile batch = readBatchFile(options.batchFile, options.batchFile);
  if (!batch.error.empty()) return failure(batch.error);
  ReadScript read = readBatchScript(batch.bytes, options.batchFile);
  if (!read.ok()) return failure(read.error);
  // A batch file named by a path runs from the folder kvx ran in, as -C
  // would: its own folder, less the folders its frame names start with.
  if (const std::string folder = animationFolderOf(options.batchFile, read.script);
      !folder.empty()) {
    if (batch.foundAs.front() != '/') batch.foundAs = kvx::currentFolder() + "/" + batch.foundAs;
    if (!kvx::enterFolder(folder).ok()) {
      return failure("kvx-run: cannot enter the folder " + folder);
    }
  }

  const std::string controlPath = controlFileOf(options, batch.foundAs);
  const kvx::WholeFile control =
      controlPath.empty() ? kvx::WholeFile{} : kvx::readWholeFile(controlPath);
  if (!options.commandGiven) {
    const std::string error = typeCommands(options, controlPath, control, read.script);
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
  const std::optional<std::string> term = kvx::environment("TERM");
  request.progressBar = barWanted(kvx::onTerminal(2), term ? term->c_str() : nullptr);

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
  if (options.frameRange && !options.singleFrame && request.steps.empty() && !stoppedEarly) {
    return failure("kvx-run: --frames " + options.framesText + " selects no frame that " +
                   options.batchFile + " renders" +
                   (options.arguments[0].empty() ? "" : " for these arguments"));
  }

  kvx::run::Env& env = kvx::run::hostEnv();
  if (const auto link = stateFolderLink(env, request.animationFolder, request.batchName)) {
    return failure(*link);
  }
  if (!options.dryRun && !options.list) {
    // The source file: the control file's .000= name, else the batch
    // file's base name with .000.
    std::string base(kvx::lastPathPart(batch.foundAs));
    base = base.substr(0, base.find_last_of('.'));
    const std::optional<std::string> source =
        control.ok() ? controlSetting(control.bytes, ".000=") : std::nullopt;
    const std::string sourcePath = hostPathOf(source ? *source : base + ".000");
    if (!options.stale) {
      if (const auto stale = staleBatchFile(env, batch.foundAs, options.batchFile,
                                            {control.ok() ? controlPath : "", sourcePath})) {
        return failure(*stale);
      }
    }
    if (!options.jobLog.empty()) {
      std::vector<RunInput> inputs = {{batch.foundAs, "the batch file"},
                                      {controlPath, "the control file"},
                                      {sourcePath, "the source file"}};
      for (const std::string& file : options.depends) inputs.push_back({file, "a --depends file"});
      for (const PlanStep& step : request.steps) {
        if (step.block < 0) continue;
        const FrameBlock& block = read.script.blocks[step.block];
        const std::string& name = block.fromArchive ? block.archive : block.frameFile;
        inputs.push_back({hostPathOf(name), "the frame file " + name});
      }
      if (const auto onto = jobLogOntoInput(options.jobLog, inputs)) return failure(*onto);
    }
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
