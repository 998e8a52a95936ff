// Carries out a plan: renders its frames, N at a time, and prints the batch
// file's own lines where the plan reaches them.
//
// Each running frame has a scratch folder (scratch.h) with its own variable
// file, which a later frame uses again once the outputs have moved back; the
// command runs there through /bin/sh in a process group of its own, so
// that a signal reaches the whole command. When it ends, its outputs move
// back into the animation folder (two frames of one run writing the same
// name is an error that keeps the second file in its scratch folder), and
// a successful frame is recorded for --resume. After a failure no new frame
// starts unless --keep-going was given. SIGINT, SIGTERM and SIGHUP are passed
// on to the running commands (a second one kills them); their frames are
// not moved back, their scratch folders are removed, and the run ends with
// 128 plus the signal's number.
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

}  // namespace kvx::run
