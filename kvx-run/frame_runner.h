// The seam between deciding what runs when (schedule.h) and doing it
// (frame_work.h): the run's request, what a runner makes of a frame it is
// asked to start, and how a frame that ended comes back. Both sides and the
// report speak these types; none of them is owned by either side, so no
// room above reaches down for them.
#pragma once

#include <string>
#include <vector>

#include "kvx-run/batch_script.h"
#include "kvx-run/options.h"
#include "kvx-run/plan.h"
#include "kvx-run/scratch.h"
#include "text/children.h"

namespace kvx::run {

struct RunRequest {
  const BatchScript* script = nullptr;
  std::vector<PlanStep> steps;  // frames to render and lines to print, in order
  const Options* options = nullptr;
  std::string animationFolder;  // absolute: the current folder
  std::string batchName;        // the batch file's own name, for the records
  bool progressBar = false;     // standard error takes the progress bar (progress.h)
};

// A frame that ended, as the runner gives it back.
struct FrameEnd {
  int ticket = -1;  // the runner's own number for the frame
  int frame = 0;
  ChildEnd ended;
  // What the command left, each with where it is now (absolute) and its
  // name in the animation folder.
  std::vector<Output> outputs;
  std::string error;  // set when what the frame made cannot be told
  std::string log;    // where its output went, if not to the terminal
  double seconds = 0;
  double startedAt = 0;   // seconds since 1970, for the job log
  std::string command;    // the command as run, for the job log
  bool timedOut = false;  // --timeout stopped it
  double timeLimit = 0;   // when timedOut: the limit it ran past, in seconds
};

// What start made of a frame.
enum class Started {
  running,   // the command runs; wait gives it back when it ends
  finished,  // it ended at once (nothing to run): `end` holds it
  skipped,   // already rendered (--resume)
  elsewhere, // another process holds its claim: `error` says whose
  failed,    // it could not start: `error` says why
};

// The seam: everything that touches processes and files for a frame.
class FrameRunner {
 public:
  virtual ~FrameRunner() = default;
  // Before the first frame; false with `error` set when the run cannot go
  // on, true with `error` set for a warning.
  virtual bool begin(std::string& error) = 0;
  virtual Started start(const FrameBlock& block, FrameEnd& end, std::string& error) = 0;
  virtual size_t running() const = 0;
  // How long a frame's command may run, from now on and for the frames
  // running too (--timeout); 0 for no limit. Past it the command is
  // stopped and its frame ends timed out.
  virtual void limitTime(double seconds) = 0;
  // Waits a while for a running frame to end: true with `end` when one did,
  // false when the wait ended first (a stop signal, or time passing).
  virtual bool wait(FrameEnd& end) = 0;
  // The stop signals received so far; stopPending takes in one that
  // arrived while the run was busy.
  virtual StopNote stops() const = 0;
  virtual bool stopPending() = 0;
  // Passes `signal` to every running frame's command; kill ends them.
  virtual void signalAll(int signal) = 0;
  virtual void killAll() = 0;
  // Takes the output's name for the ended frame before it moves back:
  // false with `otherFrame` set when a frame that another process rendered
  // (or renders) wrote that name, or with `error` set.
  virtual bool claimOutput(int ticket, const Output& output, int& otherFrame,
                           std::string& error) = 0;
  // Moves one output of an ended frame into the animation folder; false
  // with `error` set to the reason.
  virtual bool moveBack(const Output& output, std::string& error) = 0;
  // Puts the outputs of a failed frame aside, where they replace nothing;
  // false with `error` set. `where` is the folder they are kept in.
  virtual bool keepFailed(int ticket, const std::vector<Output>& outputs, std::string& where,
                          std::string& error) = 0;
  // Records the frame as rendered (for --resume); false with `error` set.
  virtual bool record(int ticket, std::string& error) = 0;
  virtual void release(int ticket, Release how) = 0;
  // At the end of the run, whatever it ended with.
  virtual void end() = 0;
  // A monotonic clock in seconds, for how long frames held elsewhere have
  // been waited for.
  virtual double seconds() = 0;
};

}  // namespace kvx::run
