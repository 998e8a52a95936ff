#include "kvx-run/schedule.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "kvx-run/report.h"

namespace kvx::run {
namespace {

// std::to_string prints six decimals: 2.5 gives "2.500000" and then "2.5", while 90 gives
// "90.000000", "90." and then "90". The decimal point stops the trimming, so zeros of the whole
// number stay.
std::string secondsText(double seconds) {
  std::string text = std::to_string(seconds);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

// "12.3 s, 200% of the median frame time" for a limit that --timeout N% set.
std::string limitText(double seconds, double percent) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f s, ", seconds);
  return text + secondsText(percent) + "% of the median frame time";
}

// The middle of the sorted times, or the mean of the two middle ones.
double median(const std::vector<double>& sorted) {
  const size_t half = sorted.size() / 2;
  return sorted.size() % 2 == 1 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2;
}

// The frames --halt counts to: its count, or its share of the frames to
// run rounded up (at least one).
int haltCount(const Halt& halt, const std::vector<PlanStep>& steps) {
  if (halt.percent == 0) return halt.count;
  const long frames = std::count_if(steps.begin(), steps.end(),
                                    [](const PlanStep& step) { return step.block >= 0; });
  return std::max(1, static_cast<int>((frames * halt.percent + 99) / 100));
}

// How often a frame held elsewhere is tried again: each try costs a few
// round trips to the file server, and a lease lapses in minutes.
constexpr double kHeldRetrySeconds = 5;

class Scheduler {
 public:
  Scheduler(const RunRequest& request, FrameRunner& runner, Report& report)
      : request_(request),
        options_(*request.options),
        runner_(runner),
        report_(report),
        haltAt_(haltCount(options_.halt, request.steps)) {
    for (size_t i = 0; i < request.steps.size(); ++i) {
      if (request.steps[i].block >= 0) lastFrameStep_ = i;
    }
  }

  int run() {
    std::string error;
    if (!runner_.begin(error)) {
      report_.message("kvx-run: " + error);
      runner_.end();
      return 1;
    }
    if (!error.empty()) report_.message("kvx-run: warning: " + error);
    // --timeout N% sets no limit until a frame has rendered.
    runner_.limitTime(options_.timeout);
    size_t next = 0;
    const std::vector<PlanStep>& steps = request_.steps;
    while (true) {
      passOnStop();
      // Lines the batch file prints come when every frame before them ended,
      // and only while every frame rendered: "Batch job complete." is no
      // line for a run with failed or stopped frames or frames left to
      // others. A halt that the last frames reached lets them come.
      while ((!stopping() || lastLinesDue(next)) && again_.empty() && held_.empty() &&
             next < steps.size() && steps[next].block < 0 && runner_.running() == 0) {
        const std::string& text = steps[next++].text;
        if (ended_.failed.empty() && ended_.heldElsewhere.empty() && ended_.interrupted.empty()) {
          report_.batchLine(text);
        }
      }
      // Frames to run again come first.
      while (!stopping() && !again_.empty() &&
             static_cast<int>(runner_.running()) < options_.jobs && !runner_.stopPending()) {
        const FrameBlock* block = again_.front();
        again_.erase(again_.begin());
        start(*block);
      }
      while (!stopping() && again_.empty() && next < steps.size() && steps[next].block >= 0 &&
             static_cast<int>(runner_.running()) < options_.jobs && !runner_.stopPending()) {
        start(request_.script->blocks[steps[next++].block]);
      }
      startHeldFrames();
      if (runner_.running() == 0 && held_.empty()) {
        if ((stopping() && !lastLinesDue(next)) || (next >= steps.size() && again_.empty())) {
          break;
        }
        continue;
      }
      if (stopping() && runner_.running() == 0) break;
      FrameEnd end;
      if (runner_.wait(end)) finish(end);
      report_.tick();
    }
    for (const FrameBlock* block : again_) ended_.failed.push_back(block->frame);
    for (const Held& held : held_) ended_.notStarted.push_back(held.block->frame);
    for (size_t i = next; i < steps.size(); ++i) {
      if (steps[i].block >= 0) {
        ended_.notStarted.push_back(request_.script->blocks[steps[i].block].frame);
      }
    }
    runner_.end();
    if (runner_.stops().count > 0) ended_.stopSignal = runner_.stops().signal;
    if (halted()) ended_.halted = options_.halt.on;
    return report_.summary(ended_);
  }

 private:
  // Whether --halt's count of frames was reached: no new frame starts.
  bool halted() const {
    const int failed = static_cast<int>(ended_.failed.size());
    switch (options_.halt.on) {
      case HaltOn::never:
        return false;
      case HaltOn::failures:
        return failed >= haltAt_;
      case HaltOn::successes:
        return rendered_ >= haltAt_;
      case HaltOn::ends:
        return failed + rendered_ >= haltAt_;
    }
    return false;
  }
  bool stopping() const { return runner_.stops().count > 0 || halted(); }
  // Whether the lines after the plan's last frame are still to come though
  // a halt was reached: the last frames reached it, and none waits.
  bool lastLinesDue(size_t next) const {
    return runner_.stops().count == 0 && next > lastFrameStep_ && next < request_.steps.size() &&
           again_.empty() && held_.empty();
  }

  // After a frame ended: --halt now ends the running frames as a stop
  // signal would end them, once its count is reached.
  void haltNowIfDue() {
    if (halted() && options_.halt.when == HaltWhen::now && !haltedNow_) {
      haltedNow_ = true;
      runner_.killAll();
    }
  }

  void fail(int frame, const std::string& why) {
    ended_.failed.push_back(frame);
    report_.failed(frame, why);
    haltNowIfDue();
  }

  void rendered(const FrameEnd& end) {
    ++rendered_;
    report_.rendered(end.frame, end.seconds);
    if (options_.timeoutPercent > 0) {
      renderedSeconds_.insert(
          std::upper_bound(renderedSeconds_.begin(), renderedSeconds_.end(), end.seconds),
          end.seconds);
      runner_.limitTime(median(renderedSeconds_) * options_.timeoutPercent / 100);
    }
    haltNowIfDue();
  }

  // A frame whose command failed or timed out: run again while it has
  // tries left, else failed.
  void failOrRetry(const FrameEnd& end, const std::string& why) {
    // The map starts a frame at 0. With 2 retries a frame runs at most three times; once the run
    // is stopping, it fails straight away.
    int& tries = tries_[end.frame];
    if (tries < options_.retries && !stopping()) {
      ++tries;
      report_.message("kvx-run: frame " + std::to_string(end.frame) + ": " + why +
                      "; trying again (" + std::to_string(tries) + " of " +
                      std::to_string(options_.retries) + ")");
      for (const FrameBlock& block : request_.script->blocks) {
        if (block.frame == end.frame) again_.push_back(&block);
      }
      return;
    }
    fail(end.frame, why);
  }

  void start(const FrameBlock& block) {
    report_.beforeCommand();
    FrameEnd end;
    std::string error;
    switch (runner_.start(block, end, error)) {
      case Started::running:
        report_.started();
        return;
      case Started::finished:
        return finish(end);
      case Started::skipped:
        return report_.skipped(block.frame);
      case Started::elsewhere:
        if (options_.noWait) {
          ended_.heldElsewhere.push_back(block.frame);
          return report_.heldElsewhere(block.frame, error);
        }
        if (waitedFor_.insert(block.frame).second) {
          report_.message("kvx-run: frame " + std::to_string(block.frame) + " is held by " +
                          error + "; waiting for it");
        }
        held_.push_back({&block, runner_.seconds() + kHeldRetrySeconds});
        return;
      case Started::failed:
        return fail(block.frame, error);
    }
  }

  // The frames held elsewhere whose next try is due, while slots are free.
  void startHeldFrames() {
    const double now = runner_.seconds();
    for (size_t i = 0; i < held_.size() && !stopping() && !runner_.stopPending() &&
                       static_cast<int>(runner_.running()) < options_.jobs;) {
      if (held_[i].retryAt > now) {
        ++i;
        continue;
      }
      const FrameBlock* block = held_[i].block;
      held_.erase(held_.begin() + static_cast<long>(i));
      start(*block);
    }
  }

  // A stop signal: the running commands get it too; from the second one on
  // they are killed.
  void passOnStop() {
    const StopNote stops = runner_.stops();
    // The count is compared, not the signal, so a repeat of the same signal is noticed. Two
    // signals that arrive between turns raise the count from 0 to 2 and lead straight to the kill.
    if (stops.count == passedOn_) return;
    passedOn_ = stops.count;
    if (passedOn_ > 1) {
      runner_.killAll();
    } else {
      runner_.signalAll(stops.signal);
    }
  }

  void finish(const FrameEnd& end) {
    report_.jobEnded(end);
    if (runner_.stops().count > 0 || (haltedNow_ && !end.ended.succeeded())) {
      // Interrupted: nothing of the frame is moved back.
      runner_.release(end.ticket, Release::remove);
      ended_.interrupted.push_back(end.frame);
      return;
    }
    if (!end.error.empty()) {
      runner_.release(end.ticket, Release::keep);
      return fail(end.frame, end.error);
    }
    if (!end.ended.succeeded()) {
      // A failed frame's outputs replace nothing: they are kept aside.
      std::string why =
          !end.timedOut ? "the command failed (" + endText(end.ended) + ")"
          : options_.timeoutPercent > 0
              ? "timed out after " + limitText(end.timeLimit, options_.timeoutPercent)
              : "timed out after " + secondsText(end.timeLimit) + " s";
      std::string where;
      std::string error;
      if (!end.outputs.empty()) {
        if (runner_.keepFailed(end.ticket, end.outputs, where, error)) {
          why += "; its outputs are kept in " + where;
        } else {
          why += "; " + error;
        }
      }
      if (!end.log.empty()) why += "; see " + end.log;
      runner_.release(end.ticket, end.outputs.empty() || !where.empty() ? Release::reuse
                                                                        : Release::keep);
      return failOrRetry(end, why);
    }
    for (const Output& out : end.outputs) {
      auto earlier = movedBack_.find(out.to);
      int other = 0;
      std::string error;
      if (earlier == movedBack_.end() || earlier->second == end.frame) {
        if (runner_.claimOutput(end.ticket, out, other, error)) continue;
        if (other == 0) {
          runner_.release(end.ticket, Release::keep);
          return fail(end.frame, error + "; " + out.to + " is kept in " + out.from);
        }
      } else {
        other = earlier->second;
      }
      runner_.release(end.ticket, Release::keep);
      return fail(end.frame, "frames " + std::to_string(other) + " and " +
                                 std::to_string(end.frame) + " both wrote " + out.to +
                                 "; frame " + std::to_string(end.frame) + "'s file is kept in " +
                                 out.from);
    }
    for (const Output& out : end.outputs) {
      movedBack_[out.to] = end.frame;
      std::string error;
      if (!runner_.moveBack(out, error)) {
        runner_.release(end.ticket, Release::keep);
        return fail(end.frame,
                    "cannot move " + out.to + " back: " + error + "; it is kept in " + out.from);
      }
    }
    std::string error;
    if (!runner_.record(end.ticket, error)) {
      report_.message("kvx-run: frame " + std::to_string(end.frame) + ": " + error);
    }
    runner_.release(end.ticket, Release::reuse);
    rendered(end);
  }

  const RunRequest& request_;
  const Options& options_;
  FrameRunner& runner_;
  Report& report_;
  RunEnd ended_;
  std::map<std::string, int> movedBack_;  // output name to the frame that wrote it
  std::map<int, int> tries_;               // frame to the times it was run again
  std::vector<const FrameBlock*> again_;   // frames to run again
  struct Held {
    const FrameBlock* block;
    double retryAt;  // runner seconds
  };
  std::vector<Held> held_;    // frames another process holds, to try again
  std::set<int> waitedFor_;   // frames said to be waited for
  const int haltAt_;  // the frames --halt counts to
  size_t lastFrameStep_ = 0;  // the plan's last frame
  int rendered_ = 0;  // frames this run rendered
  std::vector<double> renderedSeconds_;  // their command times, sorted (--timeout N%)
  bool haltedNow_ = false;
  int passedOn_ = 0;
};

}  // namespace

int schedule(const RunRequest& request, FrameRunner& runner, Report& report) {
  return Scheduler(request, runner, report).run();
}

}  // namespace kvx::run
