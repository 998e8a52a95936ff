// What a run tells the user: the batch file's own lines on standard output,
// and on standard error a line for every frame's outcome (off a terminal)
// or one progress bar redrawn in place (on one), messages above it, and
// the summary at the end.
//
// With the commands' output going straight to the terminal (no log
// folder), the bar is cleared before each command starts and left as a
// line after each frame, so that the two never overwrite each other.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kvx-run/options.h"
#include "kvx-run/progress.h"
#include "text/console.h"

namespace kvx::run {

// Where the report goes and how it is shown.
struct ReportSetup {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  bool terminal = false;          // standard error takes the bar (progress.h)
  int errDescriptor = 2;          // err's descriptor, whose columns the bar fills
  TerminalKind outKind = TerminalKind::none;  // how out and err show control bytes
  TerminalKind errKind = TerminalKind::none;
  bool straightThrough = false;   // the commands write to the terminal too
  int jobLog = -1;                // --joblog, when given (text/folders.h's openLog)
  std::string jobLogName;
  bool jobLogFailed = false;      // a write to the job log failed
  std::string host;               // this machine, for the job log
};

// How the run ended, for the summary.
struct RunEnd {
  int stopSignal = 0;              // the signal that stopped it, or 0
  std::vector<int> failed;         // frames that failed
  std::vector<int> notStarted;     // frames never started
  std::vector<int> interrupted;    // frames a stop signal (or --halt now) ended
  std::vector<int> heldElsewhere;  // frames left to other processes (--no-wait)
  HaltOn halted = HaltOn::never;   // what --halt stopped the run on, if it did
};

struct FrameEnd;

class Report {
 public:
  Report(const ReportSetup& setup, int totalFrames);

  // A line the batch file prints.
  void batchLine(const std::string& text);
  // A line on standard error, above the bar on a terminal.
  void message(const std::string& text);
  // Before a command starts: the bar makes way for its output.
  void beforeCommand();
  // After a command started.
  void started();
  // After each wait, so that the bar's clock moves.
  void tick();

  void skipped(int frame);
  // Another process holds the frame's claim (`holder` says whose) and
  // --no-wait leaves it unrendered.
  void heldElsewhere(int frame, const std::string& holder);
  // A line of the job log for a frame whose command ended.
  void jobEnded(const FrameEnd& end);
  void rendered(int frame, double seconds);
  void failed(int frame, const std::string& why);

  // The summary; the run's exit status: 128 + N after signal N; 1 when the
  // job log could not be written; 0 when --halt success=N was reached, its
  // frames having rendered whatever else failed; else 1 when a frame
  // failed, 3 when frames were left to other processes, and 0.
  int summary(const RunEnd& end);

 private:
  double elapsed() const;
  void clearBar();
  void drawBar();
  void finishedLine(const std::string& text);

  ReportSetup setup_;
  Counts counts_;
  int64_t startedAt_ = 0;  // monotonicClock()
  bool barShown_ = false;
  int held_ = 0;  // of counts_.skipped, the frames held elsewhere
};

}  // namespace kvx::run
