#include "kvx-run/runner.h"

#include <cstdio>
#include <cstdlib>

#include "kvx-run/dry_run.h"
#include "kvx-run/frame_source.h"
#include "kvx-run/frame_work.h"
#include "kvx-run/report.h"
#include "kvx-run/schedule.h"
#include "text/children.h"
#include "text/folders.h"
#include "text/machine.h"
#include "text/strings.h"
#include "text/whole_file.h"

namespace kvx::run {
namespace {

// GNU parallel's columns, which the job log's lines fill.
constexpr char kJobLogHeader[] =
    "Seq\tHost\tStarttime\tJobRuntime\tSend\tReceive\tExitval\tSignal\tCommand\n";

}  // namespace

int runPlan(const RunRequest& request) {
  FrameWork work(request);
  ReportSetup setup;
  const Options& options = *request.options;
  if (!options.jobLog.empty()) {
    // As GNU parallel: a fresh log, or with --resume the old one added to.
    const bool adding = options.resume && isRegularFile(options.jobLog);
    const Result<int> opened =
        isOtherThanFile(options.jobLog)
            ? Result<int>(Fault::pathFileAccessError)
            : openLog(options.jobLog, adding ? LogStart::adding : LogStart::fresh);
    if (!opened.ok()) {
      std::fprintf(stderr, "kvx-run: cannot write the job log %s\n", options.jobLog.c_str());
      return 2;
    }
    setup.jobLog = opened.value();
    if (!adding) {
      setup.jobLogFailed = !writeToFile(setup.jobLog, kJobLogHeader).ok();
    }
    setup.jobLogName = options.jobLog;
    setup.host = machineName();
  }
  setup.terminal = request.progressBar;
  setup.outKind = terminalKindOf(1);
  setup.errKind = terminalKindOf(2);
  setup.straightThrough = work.logFolder().empty();
  int total = 0;
  for (const PlanStep& step : request.steps) total += step.block >= 0 ? 1 : 0;
  Report report(setup, total);
  return schedule(request, work, report);
}

int listPlan(const RunRequest& request) {
  const FrameWork work(request);
  for (const PlanStep& step : request.steps) {
    if (step.block < 0) continue;
    const FrameBlock& block = request.script->blocks[step.block];
    if (request.options->resume && work.alreadyRendered(block)) continue;
    // A frame another process renders now is marked, after its number.
    if (const std::optional<Holder> holder = work.heldBy(block)) {
      std::printf("%d held by %s\n", block.frame, holderText(*holder).c_str());
    } else {
      std::printf("%d\n", block.frame);
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int dryRunPlan(const RunRequest& request) {
  const FrameWork work(request);
  const Options& options = *request.options;
  int status = 0;
  for (const PlanStep& step : request.steps) {
    if (step.block < 0) continue;
    const FrameBlock& block = request.script->blocks[step.block];
    if (options.resume && work.alreadyRendered(block)) {
      std::printf("# frame %d: already rendered\n", block.frame);
      continue;
    }
    DryRunFrame frame;
    frame.frame = block.frame;
    frame.folder = request.animationFolder;
    frame.frameFile = forwardSlashes(block.frameFile);
    std::vector<Dependency> dependencies;
    std::string error;
    if (!work.describe(block, frame.command, dependencies, error) ||
        !variableFilePath(block, request.animationFolder, frame.variable, error) ||
        !putInPlaceWords(block, request.animationFolder, frame.variable, frame.putInPlace,
                         error)) {
      std::fprintf(stderr, "kvx-run: frame %d: %s\n", block.frame, error.c_str());
      status = 1;
      continue;
    }
    std::string about = options.commandGiven ? "the --command text"
                        : block.typedCase    ? "the command as typed in the control file"
                                             : "the command as the batch file has it";
    for (size_t i = 0; i < dependencies.size(); ++i) {
      about += (i == 0 ? "; depends on " : ", ") + dependencies[i].name +
               (dependencies[i].named ? " (named by the command)" : " (--depends)");
    }
    std::printf("# frame %d: %s\n", block.frame, about.c_str());
    for (const Dependency& d : dependencies) {
      // The frame's view finds a file under any case of its name; sh in
      // the folder finds it only as it is spelt on disk.
      if (d.named && frame.command.find(d.name) == std::string::npos) {
        std::printf("#   the command names %s in another case: the run finds it, sh here does not\n",
                    d.name.c_str());
      }
    }
    std::fputs(dryRunLine(frame).c_str(), stdout);
  }
  return std::fflush(stdout) == 0 ? status : 1;
}

}  // namespace kvx::run
