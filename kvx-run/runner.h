// Carries out a plan: renders its frames, N at a time, and prints the batch
// file's own lines where the plan reaches them. Three parts do it: the
// scheduler decides what runs when (schedule.h), the frame's work renders
// each frame in a scratch folder of its own (frame_work.h), and the report
// tells the user (report.h).
#pragma once

#include "kvx-run/frame_runner.h"

namespace kvx::run {

// The run's exit status: 0 when every frame rendered (or was already
// rendered), 1 when one failed, 128 + N after signal N.
int runPlan(const RunRequest& request);

// Prints the frames of the request's steps, one a line, a frame whose claim
// another process holds as "7 held by host n2 (renewed 12 s ago)"; with
// --resume the frames already rendered are left out. The exit status.
int listPlan(const RunRequest& request);

// --dry-run: prints each frame's command as it would run, the folder it
// runs in (through a scratch folder mirroring it) and the files the frame
// depends on; runs nothing. The exit status.
int dryRunPlan(const RunRequest& request);

}  // namespace kvx::run
