// The scheduler on its own, driven by a fake FrameRunner with a fake clock:
// what a failure, --keep-going, --halt, --timeout, stop signals, an output
// clash, a failed move and --resume do to which frames start, what moves
// back and what the run reports.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>
#include <set>

#include "kvx-run/report.h"
#include "kvx-run/schedule.h"

namespace kvx::run {
namespace {

// What the fake does with one frame.
struct FakeFrame {
  int exitStatus = 0;
  std::vector<std::string> outputs;  // names the command writes
  bool cannotStart = false;
  bool rendered = false;     // already rendered (--resume)
  bool unlisted = false;     // its scratch folder cannot be listed
  bool stubborn = false;     // ignores the first stop signal
  int failures = 0;          // the first tries that fail (exit status 1), then it renders
  double seconds = 0.5;      // how long its command runs
  int heldTries = 0;         // another process holds its claim for this many tries
  bool renderedThere = false;  // and rendered it meanwhile
  int writtenElsewhere = 0;  // the frame of another process that wrote its first output
};

// A FrameRunner that runs nothing: each wait moves the clock to the
// soonest end of a running frame (its time, or the time limit it runs
// past), frames ending together end in the order they started, as
// `frames` says, and every call is noted in `log`.
class FakeRunner final : public FrameRunner {
 public:
  std::map<int, FakeFrame> frames;
  int stopAfterStarts = 0;  // a SIGINT arrives when this many frames started
  std::set<std::string> unmovable;
  std::vector<std::string> log;

  bool begin(std::string&) override { return true; }
  Started start(const FrameBlock& block, FrameEnd&, std::string& error) override {
    const FakeFrame& f = frames[block.frame];
    if (f.cannotStart) {
      error = "cannot open the frame file ANIM." + std::to_string(block.frame);
      return Started::failed;
    }
    if (f.rendered) return Started::skipped;
    if (held_[block.frame] < f.heldTries) {
      ++held_[block.frame];
      log.push_back("held " + std::to_string(block.frame) + " at " +
                    std::to_string(static_cast<int>(clock_)));
      error = "host b (renewed 12 s ago)";
      return Started::elsewhere;
    }
    if (f.renderedThere) return Started::skipped;
    log.push_back("start " + std::to_string(block.frame));
    tickets_[next_] = block.frame;
    running_.push_back({next_++, block.frame, false, 0, clock_});
    if (++starts_ == stopAfterStarts) stops_ = {SIGINT, 1};
    return Started::running;
  }
  size_t running() const override { return running_.size(); }
  void limitTime(double seconds) override { limit_ = seconds; }
  bool wait(FrameEnd& end) override {
    // A stop signal ends the wait; the scheduler passes it on first.
    if (running_.empty() || passedOn_ < stops_.count) {
      clock_ += 1;  // a wait with nothing to wait for lasts a second
      return false;
    }
    Job job = running_.front();
    if (stops_.count == 1 && !job.killed && frames[job.frame].stubborn) {
      // The user presses Ctrl-C again.
      stops_ = {SIGINT, 2};
      return false;
    }
    // A killed frame ends now; else the one due first.
    size_t soonest = 0;
    double soonestAt = job.killed ? clock_ : dueAt(job);
    for (size_t i = 1; i < running_.size() && !job.killed; ++i) {
      const double at = running_[i].killed ? clock_ : dueAt(running_[i]);
      if (at < soonestAt) {
        soonest = i;
        soonestAt = at;
      }
    }
    job = running_[soonest];
    running_.erase(running_.begin() + static_cast<long>(soonest));
    clock_ = std::max(clock_, soonestAt);
    const FakeFrame& f = frames[job.frame];
    end.ticket = job.ticket;
    end.frame = job.frame;
    end.seconds = clock_ - job.startedAt;
    end.ended = job.killed ? ChildEnd{0, job.signal} : ChildEnd{f.exitStatus, 0};
    if (tries_[job.frame]++ < f.failures) end.ended = ChildEnd{1, 0};
    if (!job.killed && timesOut(job)) {
      end.ended = ChildEnd{0, SIGTERM};
      end.timedOut = true;
      end.timeLimit = limit_;
    }
    if (f.unlisted) {
      end.error = "cannot list /scratch/" + std::to_string(job.frame) + ": Permission denied";
    }
    for (const std::string& name : f.outputs) {
      end.outputs.push_back({"/scratch/" + std::to_string(job.frame) + "/" + name, name});
    }
    return true;
  }
  StopNote stops() const override { return stops_; }
  bool stopPending() override { return stops_.count > 0; }
  void signalAll(int signal) override {
    log.push_back("signal " + std::to_string(signal));
    passedOn_ = stops_.count;
    for (Job& job : running_) {
      if (!frames[job.frame].stubborn) job = {job.ticket, job.frame, true, signal, job.startedAt};
    }
  }
  void killAll() override {
    log.push_back("kill");
    passedOn_ = stops_.count;
    for (Job& job : running_) job = {job.ticket, job.frame, true, SIGKILL, job.startedAt};
  }
  bool claimOutput(int ticket, const Output& output, int& otherFrame, std::string&) override {
    for (const auto& [frame, f] : frames) {
      if (f.writtenElsewhere != 0 && !f.outputs.empty() && f.outputs[0] == output.to &&
          tickets_[ticket] == frame) {
        otherFrame = f.writtenElsewhere;
        return false;
      }
    }
    return true;
  }
  bool keepFailed(int ticket, const std::vector<Output>& outputs, std::string& where,
                  std::string&) override {
    for (const Output& out : outputs) log.push_back("keep failed " + out.from);
    where = "/logs/" + std::to_string(ticket);
    return true;
  }
  bool moveBack(const Output& output, std::string& error) override {
    if (unmovable.count(output.to)) {
      error = "No space left on device";
      return false;
    }
    log.push_back("move " + output.from);
    return true;
  }
  bool record(int ticket, std::string&) override {
    log.push_back("record #" + std::to_string(ticket));
    return true;
  }
  void release(int ticket, Release how) override {
    const char* what[] = {"reuse", "remove", "keep"};
    log.push_back(std::string(what[static_cast<int>(how)]) + " #" + std::to_string(ticket));
  }
  void end() override { log.push_back("end"); }
  double seconds() override { return clock_; }

 private:
  struct Job {
    int ticket = 0;
    int frame = 0;
    bool killed = false;
    int signal = 0;
    double startedAt = 0;  // the clock's seconds
  };
  // Whether the limit in force stops the job before its command ends.
  bool timesOut(const Job& job) { return limit_ > 0 && frames[job.frame].seconds > limit_; }
  double dueAt(const Job& job) {
    return job.startedAt + (timesOut(job) ? limit_ : frames[job.frame].seconds);
  }
  std::deque<Job> running_;
  std::map<int, int> tickets_;  // ticket to frame
  std::map<int, int> tries_;    // frame to the tries so far
  std::map<int, int> held_;     // frame to the tries it was held elsewhere
  double clock_ = 0;
  double limit_ = 0;
  StopNote stops_;
  int passedOn_ = 0;
  int next_ = 0;
  int starts_ = 0;
};

std::string readBack(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  std::fclose(file);
  return text;
}

struct Case {
  const char* name;
  int frames;
  int jobs;
  bool keepGoing;
  std::map<int, FakeFrame> fake;
  int stopAfterStarts;
  std::set<std::string> unmovable;
  int status;
  std::vector<std::string> log;
  std::string err;  // standard error, the summary's "in 0:00:00" included
  int retries = 0;
  const char* halt = "soon,fail=1";  // --halt, unless keepGoing
  bool noWait = false;
  double timeoutPercent = 0;  // --timeout N%, else --timeout 30
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Scheduling : public testing::TestWithParam<Case> {};

TEST_P(Scheduling, StartsReportsAndEnds) {
  const Case& c = GetParam();
  BatchScript script;
  RunRequest request;
  for (int n = 1; n <= c.frames; ++n) {
    FrameBlock block;
    block.frame = n;
    script.blocks.push_back(block);
    request.steps.push_back({n - 1, ""});
  }
  request.steps.push_back({-1, "Batch job complete."});
  Options options;
  options.jobs = c.jobs;
  ASSERT_TRUE(parseHalt(c.keepGoing ? "never" : c.halt, options.halt));
  options.retries = c.retries;
  options.noWait = c.noWait;
  options.timeout = c.timeoutPercent > 0 ? 0 : 30;
  options.timeoutPercent = c.timeoutPercent;
  request.script = &script;
  request.options = &options;
  FakeRunner runner;
  runner.frames = c.fake;
  runner.stopAfterStarts = c.stopAfterStarts;
  runner.unmovable = c.unmovable;
  ReportSetup setup;
  setup.out = std::tmpfile();
  setup.err = std::tmpfile();
  Report report(setup, c.frames);
  EXPECT_EQ(schedule(request, runner, report), c.status);
  EXPECT_EQ(runner.log, c.log);
  const std::string out = readBack(setup.out);
  EXPECT_EQ(readBack(setup.err), c.err);
  // The batch file's line after the frames comes only when every frame
  // rendered: not after a failure, nor when --halt left frames unstarted.
  const bool everyFrame = c.status == 0 && c.err.find("frames failed:") == std::string::npos &&
                          c.err.find("frames not started") == std::string::npos &&
                          c.err.find("frames stopped") == std::string::npos;
  EXPECT_EQ(out, everyFrame ? "Batch job complete.\n" : "");
}

FakeFrame writes(std::vector<std::string> names, int status = 0) {
  FakeFrame f;
  f.outputs = std::move(names);
  f.exitStatus = status;
  return f;
}

FakeFrame stubborn() {
  FakeFrame f;
  f.stubborn = true;
  return f;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Scheduling,
    testing::Values(
        Case{"AllRender", 2, 1, false, {{1, writes({"A1"})}, {2, writes({"A2"})}}, 0, {}, 0,
             {"start 1", "move /scratch/1/A1", "record #0", "reuse #0", "start 2",
              "move /scratch/2/A2", "record #1", "reuse #1", "end"},
             "kvx-run: frame 1 rendered in 0.5 s (1/2)\n"
             "kvx-run: frame 2 rendered in 0.5 s (2/2)\n"
             "kvx-run: 2 of 2 frames rendered in 0:00:00\n"},
        // A failed command's outputs are kept aside, replacing nothing; no
        // frame starts after it.
        Case{"FailureStopsTheRun", 3, 1, false, {{2, writes({"A2"}, 3)}}, 0, {}, 1,
             {"start 1", "record #0", "reuse #0", "start 2", "keep failed /scratch/2/A2",
              "reuse #1", "end"},
             "kvx-run: frame 1 rendered in 0.5 s (1/3)\n"
             "kvx-run: frame 2: the command failed (exit status 3); its outputs are kept in "
             "/logs/1\n"
             "kvx-run: frame 2 failed (2/3)\n"
             "kvx-run: 1 of 3 frames rendered in 0:00:00\n"
             "kvx-run: frames failed: 2\n"
             "kvx-run: frames not started after the failure: 3\n"},
        Case{"KeepGoingRendersTheRest", 3, 2, true,
             {{1, writes({}, 1)}, {2, []{ FakeFrame f; f.cannotStart = true; return f; }()}}, 0, {},
             1,
             {"start 1", "start 3", "reuse #0", "record #1", "reuse #1", "end"},
             "kvx-run: frame 2: cannot open the frame file ANIM.2\n"
             "kvx-run: frame 2 failed (1/3)\n"
             "kvx-run: frame 1: the command failed (exit status 1)\n"
             "kvx-run: frame 1 failed (2/3)\n"
             "kvx-run: frame 3 rendered in 0.5 s (3/3)\n"
             "kvx-run: 1 of 3 frames rendered in 0:00:00\n"
             "kvx-run: frames failed: 1-2\n"},
        // The first Ctrl-C is passed on; frames that ignore it are killed
        // at the second. Nothing of theirs moves back.
        Case{"DoubleSignalKills", 4, 2, false, {{1, stubborn()}, {2, stubborn()}}, 2, {}, 130,
             {"start 1", "start 2", "signal 2", "kill", "remove #0", "remove #1", "end"},
             "kvx-run: interrupted; frames not rendered: 1-4\n"},
        Case{"OneSignalEndsTheFrames", 3, 2, false, {{1, writes({"A1"})}}, 1, {}, 130,
             {"start 1", "signal 2", "remove #0", "end"},
             "kvx-run: interrupted; frames not rendered: 1-3\n"},
        // The second frame writing a name fails and keeps its file.
        Case{"OutputClash", 3, 2, true,
             {{1, writes({"SAME"})}, {2, writes({"SAME"})}, {3, writes({"OWN"})}}, 0, {}, 1,
             {"start 1", "start 2", "move /scratch/1/SAME", "record #0", "reuse #0", "start 3",
              "keep #1", "move /scratch/3/OWN", "record #2", "reuse #2", "end"},
             "kvx-run: frame 1 rendered in 0.5 s (1/3)\n"
             "kvx-run: frame 2: frames 1 and 2 both wrote SAME; frame 2's file is kept in "
             "/scratch/2/SAME\n"
             "kvx-run: frame 2 failed (2/3)\n"
             "kvx-run: frame 3 rendered in 0.5 s (3/3)\n"
             "kvx-run: 2 of 3 frames rendered in 0:00:00\n"
             "kvx-run: frames failed: 2\n"},
        Case{"OutputThatCannotMoveBack", 1, 1, false, {{1, writes({"BIG"})}}, 0, {"BIG"}, 1,
             {"start 1", "keep #0", "end"},
             "kvx-run: frame 1: cannot move BIG back: No space left on device; it is kept in "
             "/scratch/1/BIG\n"
             "kvx-run: frame 1 failed (1/1)\n"
             "kvx-run: 0 of 1 frames rendered in 0:00:00\n"
             "kvx-run: frames failed: 1\n"},
        // What a frame made cannot be told: an error of the frame, nothing moved.
        Case{"UnlistedScratchFails", 1, 1, false,
             {{1, []{ FakeFrame f = writes({"A1"}); f.unlisted = true; return f; }()}}, 0, {}, 1,
             {"start 1", "keep #0", "end"},
             "kvx-run: frame 1: cannot list /scratch/1: Permission denied\n"
             "kvx-run: frame 1 failed (1/1)\n"
             "kvx-run: 0 of 1 frames rendered in 0:00:00\n"
             "kvx-run: frames failed: 1\n"},
        Case{"ResumeSkipsRenderedFrames", 3, 1, false,
             {{2, []{ FakeFrame f; f.rendered = true; return f; }()}}, 0, {}, 0,
             {"start 1", "record #0", "reuse #0", "start 3", "record #1", "reuse #1", "end"},
             "kvx-run: frame 1 rendered in 0.5 s (1/3)\n"
             "kvx-run: frame 2 already rendered, skipped (2/3)\n"
             "kvx-run: frame 3 rendered in 0.5 s (3/3)\n"
             "kvx-run: 2 of 3 frames rendered, 1 already rendered in 0:00:00\n"},
        // --retries: a frame that fails twice renders at its third try.
        Case{"RetriesRenderAtLastTry", 2, 1, false,
             {{1, []{ FakeFrame f = writes({"A1"}); f.failures = 2; return f; }()}}, 0, {}, 0,
             {"start 1", "keep failed /scratch/1/A1", "reuse #0", "start 1",
              "keep failed /scratch/1/A1", "reuse #1", "start 1", "move /scratch/1/A1",
              "record #2", "reuse #2", "start 2", "record #3", "reuse #3", "end"},
             "kvx-run: frame 1: the command failed (exit status 1); its outputs are kept in "
             "/logs/0; trying again (1 of 2)\n"
             "kvx-run: frame 1: the command failed (exit status 1); its outputs are kept in "
             "/logs/1; trying again (2 of 2)\n"
             "kvx-run: frame 1 rendered in 0.5 s (1/2)\n"
             "kvx-run: frame 2 rendered in 0.5 s (2/2)\n"
             "kvx-run: 2 of 2 frames rendered in 0:00:00\n",
             2},
        Case{"RetriesRunOut", 2, 1, false,
             {{1, []{ FakeFrame f; f.failures = 5; return f; }()}}, 0, {}, 1,
             {"start 1", "reuse #0", "start 1", "reuse #1", "end"},
             "kvx-run: frame 1: the command failed (exit status 1); trying again (1 of 1)\n"
             "kvx-run: frame 1: the command failed (exit status 1)\n"
             "kvx-run: frame 1 failed (1/2)\n"
             "kvx-run: 0 of 2 frames rendered in 0:00:00\n"
             "kvx-run: frames failed: 1\n"
             "kvx-run: frames not started after the failure: 2\n",
             1},
        // --timeout stopped the command: a failure, which --retries tries again.
        Case{"TimeoutFails", 1, 1, false,
             {{1, []{ FakeFrame f; f.seconds = 100; return f; }()}}, 0, {}, 1,
             {"start 1", "reuse #0", "start 1", "reuse #1", "end"},
             "kvx-run: frame 1: timed out after 30 s; trying again (1 of 1)\n"
             "kvx-run: frame 1: timed out after 30 s\n"
             "kvx-run: frame 1 failed (1/1)\n"
             "kvx-run: 0 of 1 frames rendered in 0:00:00\n"
             "kvx-run: frames failed: 1\n",
             1},
        // --halt soon,fail=2: the run goes on after one failure, not after two.
        Case{"HaltSoonAfterTwoFailures", 4, 1, false,
             {{1, writes({}, 1)}, {2, writes({}, 1)}}, 0, {}, 1,
             {"start 1", "reuse #0", "start 2", "reuse #1", "end"},
             "kvx-run: frame 1: the command failed (exit status 1)\n"
             "kvx-run: frame 1 failed (1/4)\n"
             "kvx-run: frame 2: the command failed (exit status 1)\n"
             "kvx-run: frame 2 failed (2/4)\n"
             "kvx-run: 0 of 4 frames rendered in 0:00:00\n"
             "kvx-run: frames failed: 1-2\n"
             "kvx-run: frames not started after the failure: 3-4\n",
             0, "soon,fail=2"},
        // --halt now,fail=1: the running frames are stopped and keep nothing.
        Case{"HaltNowStopsTheRunningFrames", 3, 3, false,
             {{1, writes({}, 1)}, {2, writes({"A2"})}, {3, writes({"A3"})}}, 0, {}, 1,
             {"start 1", "start 2", "start 3", "reuse #0", "kill", "remove #1", "remove #2",
              "end"},
             "kvx-run: frame 1: the command failed (exit status 1)\n"
             "kvx-run: frame 1 failed (1/3)\n"
             "kvx-run: 0 of 3 frames rendered in 0:00:00\n"
             "kvx-run: frames failed: 1\n"
             "kvx-run: frames stopped by --halt now: 2-3\n",
             0, "now,fail=1"},
        // --halt soon,success=2: failures never halt it; once two frames
        // rendered no frame starts, and the run has done what was asked.
        Case{"HaltSoonOnSuccesses", 4, 1, false, {{1, writes({}, 1)}}, 0, {}, 0,
             {"start 1", "reuse #0", "start 2", "record #1", "reuse #1", "start 3", "record #2",
              "reuse #2", "end"},
             "kvx-run: frame 1: the command failed (exit status 1)\n"
             "kvx-run: frame 1 failed (1/4)\n"
             "kvx-run: frame 2 rendered in 0.5 s (2/4)\n"
             "kvx-run: frame 3 rendered in 0.5 s (3/4)\n"
             "kvx-run: 2 of 4 frames rendered in 0:00:00\n"
             "kvx-run: frames failed: 1\n"
             "kvx-run: frames not started, as --halt asked: 4\n",
             0, "soon,success=2"},
        // --halt now,success=1: the first frame rendered stops the others.
        Case{"HaltNowOnSuccess", 3, 3, false,
             {{2, []{ FakeFrame f = writes({"A2"}); f.seconds = 2; return f; }()},
              {3, []{ FakeFrame f = writes({"A3"}); f.seconds = 2; return f; }()}},
             0, {}, 0,
             {"start 1", "start 2", "start 3", "record #0", "reuse #0", "kill", "remove #1",
              "remove #2", "end"},
             "kvx-run: frame 1 rendered in 0.5 s (1/3)\n"
             "kvx-run: 1 of 3 frames rendered in 0:00:00\n"
             "kvx-run: frames stopped by --halt now: 2-3\n",
             0, "now,success=1"},
        // --halt soon,done=2 counts a failed frame and a rendered one; the
        // failure makes the exit status 1.
        Case{"HaltOnFramesDone", 4, 1, false, {{1, writes({}, 1)}}, 0, {}, 1,
             {"start 1", "reuse #0", "start 2", "record #1", "reuse #1", "end"},
             "kvx-run: frame 1: the command failed (exit status 1)\n"
             "kvx-run: frame 1 failed (1/4)\n"
             "kvx-run: frame 2 rendered in 0.5 s (2/4)\n"
             "kvx-run: 1 of 4 frames rendered in 0:00:00\n"
             "kvx-run: frames failed: 1\n"
             "kvx-run: frames not started, as --halt asked: 3-4\n",
             0, "soon,done=2"},
        // A share of the frames to run, rounded up: 30% of 5 frames is 2.
        Case{"HaltOnAShareOfFailures", 5, 1, false, {{1, writes({}, 1)}, {3, writes({}, 1)}},
             0, {}, 1,
             {"start 1", "reuse #0", "start 2", "record #1", "reuse #1", "start 3", "reuse #2",
              "end"},
             "kvx-run: frame 1: the command failed (exit status 1)\n"
             "kvx-run: frame 1 failed (1/5)\n"
             "kvx-run: frame 2 rendered in 0.5 s (2/5)\n"
             "kvx-run: frame 3: the command failed (exit status 1)\n"
             "kvx-run: frame 3 failed (3/5)\n"
             "kvx-run: 1 of 5 frames rendered in 0:00:00\n"
             "kvx-run: frames failed: 1, 3\n"
             "kvx-run: frames not started after the failure: 4-5\n",
             0, "soon,fail=30%"},
        // 50% of 3 frames is 2 rendered.
        Case{"HaltOnAShareOfSuccesses", 3, 1, false, {}, 0, {}, 0,
             {"start 1", "record #0", "reuse #0", "start 2", "record #1", "reuse #1", "end"},
             "kvx-run: frame 1 rendered in 0.5 s (1/3)\n"
             "kvx-run: frame 2 rendered in 0.5 s (2/3)\n"
             "kvx-run: 2 of 3 frames rendered in 0:00:00\n"
             "kvx-run: frames not started, as --halt asked: 3\n",
             0, "soon,success=50%"},
        // A halt that the last frame reaches leaves nothing unstarted: the
        // batch file's last line comes.
        Case{"HaltOnSuccessOfEveryFrame", 2, 1, false, {}, 0, {}, 0,
             {"start 1", "record #0", "reuse #0", "start 2", "record #1", "reuse #1", "kill",
              "end"},
             "kvx-run: frame 1 rendered in 0.5 s (1/2)\n"
             "kvx-run: frame 2 rendered in 0.5 s (2/2)\n"
             "kvx-run: 2 of 2 frames rendered in 0:00:00\n",
             0, "now,success=100%"},
        // --timeout 200%: no limit until a frame rendered (a failed one does
        // not count), then twice the median of the rendered frames' times,
        // the mean of the middle two for an even count.
        Case{"TimeoutShareOfTheMedian", 4, 1, true,
             {{1, []{ FakeFrame f = writes({}, 1); f.seconds = 0.1; return f; }()},
              {2, []{ FakeFrame f; f.seconds = 100; return f; }()},
              {3, []{ FakeFrame f; f.seconds = 150; return f; }()},
              {4, []{ FakeFrame f; f.seconds = 260; return f; }()}},
             0, {}, 1,
             {"start 1", "reuse #0", "start 2", "record #1", "reuse #1", "start 3", "record #2",
              "reuse #2", "start 4", "reuse #3", "end"},
             "kvx-run: frame 1: the command failed (exit status 1)\n"
             "kvx-run: frame 1 failed (1/4)\n"
             "kvx-run: frame 2 rendered in 100.0 s (2/4)\n"
             "kvx-run: frame 3 rendered in 150.0 s (3/4)\n"
             "kvx-run: frame 4: timed out after 250.0 s, 200% of the median frame time\n"
             "kvx-run: frame 4 failed (4/4)\n"
             "kvx-run: 2 of 4 frames rendered in 0:00:00\n"
             "kvx-run: frames failed: 1, 4\n",
             0, "soon,fail=1", false, 200},
        // The limit a rendered frame sets holds for the frames running too.
        Case{"TimeoutShareReachesRunningFrames", 2, 2, false,
             {{1, []{ FakeFrame f; f.seconds = 10; return f; }()},
              {2, []{ FakeFrame f; f.seconds = 30; return f; }()}},
             0, {}, 1,
             {"start 1", "start 2", "record #0", "reuse #0", "reuse #1", "end"},
             "kvx-run: frame 1 rendered in 10.0 s (1/2)\n"
             "kvx-run: frame 2: timed out after 20.0 s, 200% of the median frame time\n"
             "kvx-run: frame 2 failed (2/2)\n"
             "kvx-run: 1 of 2 frames rendered in 0:00:00\n"
             "kvx-run: frames failed: 2\n",
             0, "soon,fail=1", false, 200},
        // With --no-wait, a frame another process holds is left to it: not
        // rendered, exit status 3.
        Case{"HeldElsewhereWithNoWait", 2, 1, false,
             {{2, []{ FakeFrame f; f.heldTries = 1; return f; }()}}, 0, {}, 3,
             {"start 1", "record #0", "reuse #0", "held 2 at 0", "end"},
             "kvx-run: frame 1 rendered in 0.5 s (1/2)\n"
             "kvx-run: frame 2 is held by host b (renewed 12 s ago); not rendered\n"
             "kvx-run: frame 2 not rendered (2/2)\n"
             "kvx-run: 1 of 2 frames rendered, 1 held elsewhere in 0:00:00\n"
             "kvx-run: frames held by other processes, not rendered: 2\n",
             0, "soon,fail=1", true},
        // Without it, the frame is waited for, tried again every 5 s while
        // the other frames render, and rendered once its claim has lapsed.
        Case{"HeldElsewhereIsWaitedFor", 3, 1, false,
             {{1, []{ FakeFrame f; f.heldTries = 3; return f; }()}}, 0, {}, 0,
             {"held 1 at 0", "start 2", "record #0", "reuse #0", "start 3", "record #1",
              "reuse #1", "held 1 at 5", "held 1 at 10", "start 1", "record #2", "reuse #2",
              "end"},
             "kvx-run: frame 1 is held by host b (renewed 12 s ago); waiting for it\n"
             "kvx-run: frame 2 rendered in 0.5 s (1/3)\n"
             "kvx-run: frame 3 rendered in 0.5 s (2/3)\n"
             "kvx-run: frame 1 rendered in 0.5 s (3/3)\n"
             "kvx-run: 3 of 3 frames rendered in 0:00:00\n"},
        // A frame that the other process rendered meanwhile is skipped.
        Case{"HeldElsewhereRenderedThere", 1, 1, false,
             {{1, []{ FakeFrame f; f.heldTries = 1; f.renderedThere = true; return f; }()}}, 0,
             {}, 0, {"held 1 at 0", "end"},
             "kvx-run: frame 1 is held by host b (renewed 12 s ago); waiting for it\n"
             "kvx-run: frame 1 already rendered, skipped (1/1)\n"
             "kvx-run: 0 of 1 frames rendered, 1 already rendered in 0:00:00\n"},
        // A name that a frame of another process wrote is the same clash.
        Case{"ClashWithAnotherProcess", 1, 1, false,
             {{1, []{ FakeFrame f = writes({"SAME"}); f.writtenElsewhere = 9; return f; }()}},
             0, {}, 1,
             {"start 1", "keep #0", "end"},
             "kvx-run: frame 1: frames 9 and 1 both wrote SAME; frame 1's file is kept in "
             "/scratch/1/SAME\n"
             "kvx-run: frame 1 failed (1/1)\n"
             "kvx-run: 0 of 1 frames rendered in 0:00:00\n"
             "kvx-run: frames failed: 1\n"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvx::run
