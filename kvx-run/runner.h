// Carries out a plan: renders its frames, N at a time, and prints the batch
// file's own lines where the plan reaches them. Three parts do it: the
// scheduler decides what runs when (schedule.h), the frame's work renders
// each frame in a scratch folder of its own (frame_work.h), and the report
// tells the user (report.h).
#pragma once

#include <string>
#include <vector>

#include "kvx-run/batch_script.h"
#include "kvx-run/options.h"
#include "kvx-run/plan.h"

namespace kvx::run {

struct RunRequest {
  const BatchScript* script = nullptr;
  std::vector<PlanStep> steps;  // frames to render and lines to print, in order
  const Options* options = nullptr;
  std::string animationFolder;  // absolute: the current folder
  std::string batchName;        // the batch file's own name, for the records
};

// The run's exit status: 0 when every frame rendered (or was already
// rendered), 1 when one failed, 128 + N after signal N.
int runPlan(const RunRequest& request);

// Prints the frames of the request's steps, one a line; with --resume the
// frames already rendered are left out. The exit status.
int listPlan(const RunRequest& request);

// --dry-run: prints each frame's command as it would run, the folder it
// runs in (through a scratch folder mirroring it) and the files the frame
// depends on; runs nothing. The exit status.
int dryRunPlan(const RunRequest& request);

}  // namespace kvx::run
