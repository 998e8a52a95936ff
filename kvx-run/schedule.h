// Which frame runs when: the plan's frames N at a time, the batch file's
// own lines where the plan reaches them, what a failure or a stop signal
// ends, and which outputs clash.
//
// The scheduler never touches a process or a file itself. It hands frames
// to a FrameRunner, the seam between deciding and doing: frame_work.h is
// the one that renders, and the tests drive the scheduler with a fake of
// their own. The rules: a failed frame is run again up to --retries more
// times; a frame's command may run for --timeout's seconds, or its share
// of the median time of the frames rendered so far (no limit before the
// first one rendered); once --halt's count of frames have failed (one by
// default), rendered, or ended either way, no new frame starts, and with
// --halt now the running ones are stopped too (-k: failures never halt);
// a stop signal is passed on to the running frames (a second one kills
// them), whose outputs never move back, and the run ends with 128 plus the
// signal's number; a frame whose claim another process holds is tried
// again every few seconds until that process's lease ends (it rendered the
// frame, or the claim lapsed), or with --no-wait is left for that process
// and makes the exit status 3; a failed frame's outputs are kept aside and
// never replace earlier ones; two frames writing the same name (in this
// run, or one whose record names it) is an error of the second, whose file
// stays where the runner keeps it.
#pragma once

#include <string>
#include <vector>

#include "kvx-run/frame_runner.h"

namespace kvx::run {

class Report;

// Runs the request's steps on `runner`, telling `report` what happens.
// The run's exit status (Report::summary): 0, 1 when a frame failed,
// 128 + N after signal N.
int schedule(const RunRequest& request, FrameRunner& runner, Report& report);

}  // namespace kvx::run
