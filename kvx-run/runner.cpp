#include "kvx-run/runner.h"

#include <cstdio>
#include <cstdlib>

#include "kvx-run/frame_work.h"
#include "kvx-run/report.h"
#include "kvx-run/schedule.h"
#include "text/processes.h"

namespace kvx::run {

int runPlan(const RunRequest& request) {
  FrameWork work(request);
  ReportSetup setup;
  setup.terminal = barWanted(onTerminal(fileno(stderr)), std::getenv("TERM"));
  setup.outKind = terminalKindOf(fileno(stdout));
  setup.errKind = terminalKindOf(fileno(stderr));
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
    std::printf("%d\n", block.frame);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace kvx::run
