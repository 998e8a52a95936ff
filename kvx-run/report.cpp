#include "kvx-run/report.h"

#include "kvx-run/frame_runner.h"
#include "text/children.h"
#include "text/clock.h"
#include "text/console.h"
#include "text/folders.h"

namespace kvx::run {

Report::Report(const ReportSetup& setup, int totalFrames)
    : setup_(setup), startedAt_(monotonicClock()) {
  counts_.total = totalFrames;
}

double Report::elapsed() const { return secondsBetween(startedAt_, monotonicClock()); }

void Report::batchLine(const std::string& text) {
  std::fprintf(setup_.out, "%s\n", shownControls(text, setup_.outKind).c_str());
  std::fflush(setup_.out);
}

void Report::clearBar() {
  // Goes back to the first column and erases to the end of the line; the next text then starts
  // there.
  if (setup_.terminal && barShown_) std::fputs("\r\033[K", setup_.err);
  barShown_ = false;
}

void Report::drawBar() {
  int width = terminalColumns(setup_.errDescriptor);
  if (width <= 0) width = 80;
  std::fprintf(setup_.err, "\r%s\033[K", progressBar(counts_, elapsed(), width).c_str());
  std::fflush(setup_.err);
  barShown_ = true;
}

void Report::message(const std::string& text) {
  clearBar();
  // A name from the batch file may hold control bytes.
  std::fprintf(setup_.err, "%s\n", shownControls(text, setup_.errKind).c_str());
  std::fflush(setup_.err);
}

void Report::beforeCommand() {
  if (setup_.straightThrough) clearBar();
  // Buffered text must go out before the command writes, or the lines could appear in the wrong
  // order.
  std::fflush(setup_.out);
  std::fflush(setup_.err);
}

void Report::started() {
  // With straightThrough the bar would land in the middle of the command's output, so finishedLine
  // alone draws it.
  if (setup_.terminal && !setup_.straightThrough) drawBar();
}

void Report::tick() {
  if (setup_.terminal && !setup_.straightThrough) drawBar();
}

void Report::finishedLine(const std::string& text) {
  // On a terminal the bar's counts stand for the outcome and `text` is not shown.
  if (setup_.terminal) {
    drawBar();
    if (setup_.straightThrough) {
      // The commands' own output follows: the bar stays as a line.
      std::fputs("\n", setup_.err);
      barShown_ = false;
    }
    return;
  }
  const int finished = counts_.done + counts_.skipped + counts_.failed;
  message("kvx-run: " + text + " (" + std::to_string(finished) + "/" +
          std::to_string(counts_.total) + ")");
}

void Report::skipped(int frame) {
  ++counts_.skipped;
  finishedLine("frame " + std::to_string(frame) + " already rendered, skipped");
}

void Report::heldElsewhere(int frame, const std::string& holder) {
  ++counts_.skipped;
  ++held_;
  message("kvx-run: frame " + std::to_string(frame) + " is held by " + holder + "; not rendered");
  finishedLine("frame " + std::to_string(frame) + " not rendered");
}

void Report::jobEnded(const FrameEnd& end) {
  if (setup_.jobLog < 0) return;
  char times[64];
  std::snprintf(times, sizeof times, "\t%.3f\t%.3f\t0\t0\t", end.startedAt, end.seconds);
  const std::string line = std::to_string(end.frame) + "\t" + setup_.host + times +
                           std::to_string(end.ended.exitStatus) + "\t" +
                           std::to_string(end.ended.signal) + "\t" + end.command + "\n";
  if (!writeToFile(setup_.jobLog, line).ok()) setup_.jobLogFailed = true;
}

void Report::rendered(int frame, double seconds) {
  ++counts_.done;
  const std::string text = std::to_string(seconds);
  finishedLine("frame " + std::to_string(frame) + " rendered in " +
               text.substr(0, text.find('.') + 2) + " s");
}

void Report::failed(int frame, const std::string& why) {
  ++counts_.failed;
  // The reason goes out first: message clears the bar, and finishedLine then draws it again below.
  message("kvx-run: frame " + std::to_string(frame) + ": " + why);
  finishedLine("frame " + std::to_string(frame) + " failed");
}

int Report::summary(const RunEnd& end) {
  clearBar();
  bool jobLogFailed = false;
  if (setup_.jobLog >= 0) {
    jobLogFailed = !closeFile(setup_.jobLog).ok() || setup_.jobLogFailed;
    setup_.jobLog = -1;
    if (jobLogFailed) message("kvx-run: cannot write the job log " + setup_.jobLogName);
  }
  if (end.stopSignal != 0) {
    std::string text = "kvx-run: interrupted";
    std::vector<int> unfinished = end.interrupted;
    unfinished.insert(unfinished.end(), end.notStarted.begin(), end.notStarted.end());
    if (!unfinished.empty()) text += "; frames not rendered: " + frameRanges(unfinished);
    message(text);
    return 128 + end.stopSignal;
  }
  if (counts_.total == 0) return 0;
  std::string text = "kvx-run: " + std::to_string(counts_.done) + " of " +
                     std::to_string(counts_.total) + " frames rendered";
  if (counts_.skipped > held_) {
    text += ", " + std::to_string(counts_.skipped - held_) + " already rendered";
  }
  if (held_ > 0) text += ", " + std::to_string(held_) + " held elsewhere";
  text += " in " + clockText(elapsed());
  message(text);
  if (!end.heldElsewhere.empty()) {
    message("kvx-run: frames held by other processes, not rendered: " +
            frameRanges(end.heldElsewhere));
  }
  if (!end.failed.empty()) message("kvx-run: frames failed: " + frameRanges(end.failed));
  if (!end.interrupted.empty()) {
    message("kvx-run: frames stopped by --halt now: " + frameRanges(end.interrupted));
  }
  if (!end.notStarted.empty()) {
    message(std::string(end.halted == HaltOn::failures
                            ? "kvx-run: frames not started after the failure: "
                            : "kvx-run: frames not started, as --halt asked: ") +
            frameRanges(end.notStarted));
  }
  if (jobLogFailed) return 1;
  if (end.halted == HaltOn::successes) return 0;
  if (!end.failed.empty()) return 1;
  return end.heldElsewhere.empty() ? 0 : 3;
}

}  // namespace kvx::run
