#include "kvx-run/schedule.h"

#include <algorithm>
#include <map>

#include "kvx-run/report.h"

namespace kvx::run {
namespace {

class Scheduler {
 public:
  Scheduler(const RunRequest& request, FrameRunner& runner, Report& report)
      : request_(request), options_(*request.options), runner_(runner), report_(report) {}

  int run() {
    std::string error;
    if (!runner_.begin(error)) {
      report_.message("kvx-run: " + error);
      runner_.end();
      return 1;
    }
    if (!error.empty()) report_.message("kvx-run: warning: " + error);
    size_t next = 0;
    const std::vector<PlanStep>& steps = request_.steps;
    while (true) {
      passOnStop();
      // Lines the batch file prints come when every frame before them ended,
      // and only while every frame rendered: "Batch job complete." is no
      // line for a run with failed frames.
      while (!stopping() && next < steps.size() && steps[next].block < 0 &&
             runner_.running() == 0) {
        const std::string& text = steps[next++].text;
        if (ended_.failed.empty()) report_.batchLine(text);
      }
      while (!stopping() && next < steps.size() && steps[next].block >= 0 &&
             static_cast<int>(runner_.running()) < options_.jobs && !runner_.stopPending()) {
        start(request_.script->blocks[steps[next++].block]);
      }
      if (runner_.running() == 0) {
        if (stopping() || next >= steps.size()) break;
        continue;
      }
      FrameEnd end;
      if (runner_.wait(end)) finish(end);
      report_.tick();
    }
    for (size_t i = next; i < steps.size(); ++i) {
      if (steps[i].block >= 0) {
        ended_.notStarted.push_back(request_.script->blocks[steps[i].block].frame);
      }
    }
    runner_.end();
    if (runner_.stops().count > 0) ended_.stopSignal = runner_.stops().signal;
    return report_.summary(ended_);
  }

 private:
  bool stopping() const {
    return runner_.stops().count > 0 || halted_ ||
           (!ended_.failed.empty() && !options_.keepGoing);
  }

  void fail(int frame, const std::string& why) {
    ended_.failed.push_back(frame);
    report_.failed(frame, why);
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
      case Started::failed:
        return fail(block.frame, error);
    }
  }

  // A stop signal: the running commands get it too; from the second one on
  // they are killed.
  void passOnStop() {
    const StopNote stops = runner_.stops();
    if (stops.count == passedOn_) return;
    passedOn_ = stops.count;
    if (passedOn_ > 1) {
      runner_.killAll();
    } else {
      runner_.signalAll(stops.signal);
    }
  }

  void finish(const FrameEnd& end) {
    if (runner_.stops().count > 0) {
      // Interrupted: nothing of the frame is moved back.
      runner_.release(end.ticket, Release::remove);
      ended_.interrupted.push_back(end.frame);
      return;
    }
    if (!end.error.empty()) {
      runner_.release(end.ticket, Release::keep);
      return fail(end.frame, end.error);
    }
    for (const FrameEnd::WriteInPlace& write : end.inPlace) {
      if (write.others.empty()) continue;
      std::vector<int> frames = write.others;
      frames.push_back(end.frame);
      std::sort(frames.begin(), frames.end());
      std::string list;
      for (int frame : frames) list += (list.empty() ? "" : ", ") + std::to_string(frame);
      halted_ = true;
      runner_.release(end.ticket, Release::keep);
      return fail(end.frame, write.name + " of the folder was written while frames " + list +
                                 " ran, and which of them wrote it cannot be told; "
                                 "frames that write into the folder's files need -j 1");
    }
    for (const FrameEnd::WriteInPlace& write : end.inPlace) {
      if (options_.jobs <= 1) continue;
      const auto earlier = movedBack_.find(write.name);
      if (earlier != movedBack_.end() && earlier->second != end.frame) {
        runner_.release(end.ticket, Release::keep);
        return fail(end.frame, "frames " + std::to_string(earlier->second) + " and " +
                                   std::to_string(end.frame) + " both wrote " + write.name +
                                   " of the folder");
      }
      movedBack_[write.name] = end.frame;
    }
    for (const Output& out : end.outputs) {
      const auto earlier = movedBack_.find(out.to);
      if (earlier == movedBack_.end() || earlier->second == end.frame) continue;
      runner_.release(end.ticket, Release::keep);
      return fail(end.frame, "frames " + std::to_string(earlier->second) + " and " +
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
    if (!end.ended.succeeded()) {
      runner_.release(end.ticket, Release::reuse);
      std::string why = "the command failed (" + endText(end.ended) + ")";
      if (!end.log.empty()) why += "; see " + end.log;
      return fail(end.frame, why);
    }
    std::string error;
    if (!runner_.record(end.ticket, error)) {
      report_.message("kvx-run: frame " + std::to_string(end.frame) + ": " + error);
    }
    runner_.release(end.ticket, Release::reuse);
    report_.rendered(end.frame, end.seconds);
  }

  const RunRequest& request_;
  const Options& options_;
  FrameRunner& runner_;
  Report& report_;
  RunEnd ended_;
  std::map<std::string, int> movedBack_;  // output name to the frame that wrote it
  int passedOn_ = 0;
  bool halted_ = false;  // no frame starts, whatever --keep-going says
};

}  // namespace

int schedule(const RunRequest& request, FrameRunner& runner, Report& report) {
  return Scheduler(request, runner, report).run();
}

}  // namespace kvx::run
