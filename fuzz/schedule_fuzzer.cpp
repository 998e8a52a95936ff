// libFuzzer target: kvx-run's scheduler (kvx-run/schedule.h) driven through
// the FrameRunner seam by a fake runner whose every answer the input picks:
// how a frame starts (running, at once, already rendered, held elsewhere,
// cannot start), which running frame ends and how (rendered, failed,
// killed by a signal, its outputs unreadable, timed out), when the user's
// stop signals arrive, whether an output's name is taken and whether it
// moves back. The options (jobs, --retries, every --halt form, --keep-going,
// --no-wait, --timeout seconds or a share) come from the input too.
//
// What must hold whatever the answers: every frame the runner started ends
// once and its ticket is released once; no frame runs twice at once, none
// starts again once it rendered, and none is tried more than 1 + --retries
// times; a failed or interrupted frame's outputs are never claimed nor
// moved in, and every output of a rendered frame moves in once; the run
// ends, with the exit status the rule gives: 128 + N after stop signal N,
// else 0 when a halt on success was reached, else 1 when a frame failed
// (a frame --halt now stopped is no failure), else 3 when one was left to
// another process, else 0, and the batch file's closing line is printed
// exactly when it is 0 and every frame rendered or had been rendered.
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz/input_bytes.h"
#include "kvx-run/report.h"
#include "kvx-run/schedule.h"

namespace {

using kvx::fuzz::InputBytes;
using namespace kvx;
using namespace kvx::run;

[[noreturn]] void broken(const std::string& what) {
  std::fprintf(stderr, "kvx fuzz: schedule: %s\n", what.c_str());
  std::abort();
}

// A frame's last outcome, as the runner saw it.
enum class Outcome { none, running, rendered, failed, interrupted, held, skipped };

class FuzzRunner final : public FrameRunner {
 public:
  FuzzRunner(InputBytes& in, const Options& options) : in_(in), options_(options) {}

  bool begin(std::string&) override { return true; }

  Started start(const FrameBlock& block, FrameEnd& end, std::string& error) override {
    const int frame = block.frame;
    Outcome& outcome = outcome_[frame];
    if (outcome == Outcome::running) broken("frame " + std::to_string(frame) + " started twice at once");
    if (outcome == Outcome::rendered) broken("frame " + std::to_string(frame) + " started after it rendered");
    switch (in_.next() % 8) {
      case 5:
        outcome = Outcome::skipped;
        return Started::skipped;
      case 6:
        // Held elsewhere a few times at most, so that waiting for it ends.
        if (held_[frame] < 3) {
          ++held_[frame];
          error = "host b (renewed 12 s ago)";
          outcome = options_.noWait ? Outcome::held : Outcome::none;
          return Started::elsewhere;
        }
        break;
      case 7:
        countTry(frame);
        error = "cannot open the frame file";
        outcome = Outcome::failed;
        return Started::failed;
      case 4: {
        // Nothing to run: it ended as it started.
        countTry(frame);
        const int ticket = next_++;
        tickets_[ticket] = Ticket{frame, false, 0, {}, Outcome::none, false, false, false};
        end.ticket = ticket;
        end.frame = frame;
        outcome = Outcome::running;
        noteEnd(ticket, true);
        return Started::finished;
      }
      default:
        break;
    }
    countTry(frame);
    const int ticket = next_++;
    Ticket t{frame, false, 0, {}, Outcome::none, false, false};
    const int outputs = in_.next() % 3;
    for (int i = 0; i < outputs; ++i) {
      t.outputs.push_back("F" + std::to_string(frame) + "." + std::to_string(i));
    }
    tickets_[ticket] = t;
    running_.push_back(ticket);
    outcome = Outcome::running;
    return Started::running;
  }

  void limitTime(double) override {}
  size_t running() const override { return running_.size(); }

  bool wait(FrameEnd& end) override {
    if (++waits_ > 100000) broken("the run does not end");
    const uint8_t choice = in_.next();
    if (choice % 16 == 15 && stops_.count < 3) {
      // A stop signal arrives and ends the wait.
      const int signals[] = {SIGINT, SIGTERM, SIGHUP};
      stops_ = {signals[(choice / 16) % 3], stops_.count + 1};
      clock_ += 1;
      return false;
    }
    if (running_.empty() || choice % 16 == 14) {
      clock_ += 1;  // time passes
      return false;
    }
    const size_t index = (choice / 16) % running_.size();
    const int ticket = running_[index];
    Ticket& t = tickets_[ticket];
    // A command may ignore the first signal passed on; none outlives a kill.
    if (t.signalled == SIGKILL || choice % 16 != 13) {
      running_.erase(running_.begin() + static_cast<long>(index));
    } else {
      clock_ += 1;  // it has not ended yet
      return false;
    }
    end.ticket = ticket;
    end.frame = t.frame;
    end.seconds = 0.5;
    const uint8_t how = in_.next() % 8;
    if (t.signalled != 0 && how < 6) {
      end.ended = ChildEnd{0, t.signalled};
    } else if (how == 3) {
      end.ended = ChildEnd{2, 0};
    } else if (how == 4) {
      end.ended = ChildEnd{0, SIGSEGV};
    } else if (how == 5) {
      end.ended = ChildEnd{0, SIGTERM};
      end.timedOut = true;
    } else if (how == 6) {
      end.error = "cannot list the frame's scratch folder";
    }
    for (const std::string& name : t.outputs) {
      end.outputs.push_back({"/scratch/" + std::to_string(ticket) + "/" + name, name});
    }
    noteEnd(ticket, end.ended.succeeded() && end.error.empty());
    // Killed by --halt now: stopped, not failed.
    t.haltKilled = stops_.count == 0 && t.signalled != 0 && !end.ended.succeeded();
    return true;
  }

  StopNote stops() const override { return stops_; }
  bool stopPending() override { return stops_.count > 0; }

  void signalAll(int signal) override {
    for (int ticket : running_) tickets_[ticket].signalled = signal;
  }
  void killAll() override {
    for (int ticket : running_) tickets_[ticket].signalled = SIGKILL;
  }

  bool claimOutput(int ticket, const Output& output, int& otherFrame, std::string& error) override {
    Ticket& t = ended(ticket, "claimOutput");
    if (!t.succeeded || stops_.count > 0) {
      broken("an output of frame " + std::to_string(t.frame) + ", which did not render, claimed");
    }
    const uint8_t choice = in_.next() % 8;
    if (choice == 6) {
      otherFrame = 1000;
      t.final = Outcome::failed;
      return false;
    }
    if (choice == 7) {
      error = "cannot write the output index";
      t.final = Outcome::failed;
      return false;
    }
    (void)output;
    return true;
  }

  bool moveBack(const Output& output, std::string& error) override {
    for (auto& [ticket, t] : tickets_) {
      for (const std::string& name : t.outputs) {
        if ("/scratch/" + std::to_string(ticket) + "/" + name != output.from) continue;
        if (!t.hasEnded || !t.succeeded || stops_.count > 0 ||
            t.final == Outcome::failed) {
          broken("an output of frame " + std::to_string(t.frame) + ", which did not render, moved in");
        }
        if (!moved_.insert(output.from).second) broken(output.from + " moved in twice");
        if (in_.next() % 8 == 7) {
          error = "No space left on device";
          t.final = Outcome::failed;
          return false;
        }
        return true;
      }
    }
    broken("moved in " + output.to + ", which no frame wrote");
  }

  bool keepFailed(int ticket, const std::vector<Output>&, std::string& where,
                  std::string& error) override {
    Ticket& t = ended(ticket, "keepFailed");
    if (t.succeeded) broken("the outputs of rendered frame " + std::to_string(t.frame) + " kept aside");
    if (in_.next() % 8 == 7) {
      error = "cannot keep them";
      return false;
    }
    where = "/logs/" + std::to_string(ticket);
    return true;
  }

  bool record(int ticket, std::string& error) override {
    Ticket& t = ended(ticket, "record");
    if (!t.succeeded || t.final == Outcome::failed) {
      broken("frame " + std::to_string(t.frame) + " recorded as rendered");
    }
    for (const std::string& name : t.outputs) {
      if (!moved_.count("/scratch/" + std::to_string(ticket) + "/" + name)) {
        broken("frame " + std::to_string(t.frame) + " recorded before " + name + " moved in");
      }
    }
    t.final = Outcome::rendered;
    if (in_.next() % 8 == 7) {
      error = "cannot write its record";
      return false;
    }
    return true;
  }

  void release(int ticket, Release) override {
    Ticket& t = ended(ticket, "release");
    if (t.released) broken("ticket " + std::to_string(ticket) + " released twice");
    t.released = true;
    Outcome& outcome = outcome_[t.frame];
    if (t.final == Outcome::rendered) {
      outcome = Outcome::rendered;
    } else if (stops_.count > 0 || t.haltKilled) {
      outcome = Outcome::interrupted;
    } else if (t.succeeded && t.final != Outcome::failed) {
      broken("rendered frame " + std::to_string(t.frame) + " released without its record");
    } else {
      outcome = Outcome::failed;
    }
  }

  void end() override {
    if (ended_) broken("end called twice");
    ended_ = true;
  }
  double seconds() override { return clock_; }

  // After the run: what it must have come to.
  void checkEnd(int status, const std::string& out, const Options& options, int frames) {
    if (!ended_) broken("the runner was never ended");
    if (!running_.empty()) broken("the run ended with frames running");
    for (const auto& [ticket, t] : tickets_) {
      if (!t.released) broken("ticket " + std::to_string(ticket) + " never released");
      if (t.final == Outcome::rendered) {
        for (const std::string& name : t.outputs) {
          if (!moved_.count("/scratch/" + std::to_string(ticket) + "/" + name)) {
            broken(name + " of rendered frame never moved in");
          }
        }
      }
    }
    for (const auto& [frame, tries] : tries_) {
      if (tries > 1 + options.retries) {
        broken("frame " + std::to_string(frame) + " tried " + std::to_string(tries) + " times");
      }
    }
    int expected = 0;
    if (stops_.count > 0) {
      expected = 128 + stops_.signal;
    } else {
      bool failed = false;
      bool held = false;
      for (const auto& [frame, outcome] : outcome_) {
        failed = failed || outcome == Outcome::failed;
        held = held || outcome == Outcome::held;
      }
      // A halt on success reached ends the run with 0.
      int rendered = 0;
      for (const auto& [frame, outcome] : outcome_) rendered += outcome == Outcome::rendered;
      const int haltAt = options.halt.percent == 0
                             ? options.halt.count
                             : std::max(1, (frames * options.halt.percent + 99) / 100);
      const bool succeeded = options.halt.on == HaltOn::successes && rendered >= haltAt;
      expected = succeeded ? 0 : failed ? 1 : held ? 3 : 0;
    }
    if (status != expected) {
      broken("exit status " + std::to_string(status) + ", not " + std::to_string(expected));
    }
    // The last line comes when every frame rendered (or had been).
    bool everyFrame = status == 0 && static_cast<int>(outcome_.size()) == frames;
    for (const auto& [frame, outcome] : outcome_) {
      everyFrame = everyFrame && (outcome == Outcome::rendered || outcome == Outcome::skipped);
    }
    if ((out == "Batch job complete.\n") != everyFrame) {
      broken("exit status " + std::to_string(status) + " with standard output \"" + out + "\"");
    }
  }

 private:
  struct Ticket {
    int frame = 0;
    bool hasEnded = false;
    int signalled = 0;  // the signal passed on to it, SIGKILL when killed
    std::vector<std::string> outputs;
    Outcome final = Outcome::none;
    bool succeeded = false;
    bool released = false;
    bool haltKilled = false;
  };

  void countTry(int frame) {
    if (++tries_[frame] > 1 + options_.retries) {
      broken("frame " + std::to_string(frame) + " tried more than 1 + --retries times");
    }
  }
  void noteEnd(int ticket, bool succeeded) {
    Ticket& t = tickets_[ticket];
    if (t.hasEnded) broken("ticket " + std::to_string(ticket) + " ended twice");
    t.hasEnded = true;
    t.succeeded = succeeded;
  }
  Ticket& ended(int ticket, const char* call) {
    auto it = tickets_.find(ticket);
    if (it == tickets_.end() || !it->second.hasEnded) {
      broken(std::string(call) + " for ticket " + std::to_string(ticket) + ", which has not ended");
    }
    if (it->second.released) {
      broken(std::string(call) + " for ticket " + std::to_string(ticket) + " after its release");
    }
    return it->second;
  }

  InputBytes& in_;
  const Options& options_;
  std::map<int, Ticket> tickets_;
  std::vector<int> running_;
  std::map<int, Outcome> outcome_;
  std::map<int, int> tries_;  // frame to the times it was started
  std::map<int, int> held_;   // frame to the times it was held elsewhere
  std::set<std::string> moved_;
  StopNote stops_;
  double clock_ = 0;
  int next_ = 0;
  long waits_ = 0;
  bool ended_ = false;
};

std::string drain(std::FILE* file, char*& buffer, size_t& size) {
  std::fclose(file);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputBytes in{data, size};
  Options options;
  const uint8_t shape = in.next();
  const int frames = 1 + in.next() % 8;
  options.jobs = 1 + shape % 4;
  options.retries = (shape / 4) % 3;
  const uint8_t flags = in.next();
  // --halt: what it counts, a count or a share, soon or now.
  const HaltOn haltOn[] = {HaltOn::failures, HaltOn::never, HaltOn::successes, HaltOn::ends};
  options.halt.on = haltOn[(flags / 2) % 4];
  options.halt.when = flags & 1 ? HaltWhen::now : HaltWhen::soon;
  options.halt.count = 1 + (shape / 12) % 3;
  options.halt.percent = flags & 16 ? 1 + (shape / 36) * 14 : 0;
  options.noWait = flags & 8;
  options.timeout = flags & 32 ? 0 : 30;
  options.timeoutPercent = flags & 32 ? 200 : 0;

  BatchScript script;
  RunRequest request;
  for (int n = 1; n <= frames; ++n) {
    FrameBlock block;
    block.frame = n;
    script.blocks.push_back(block);
    request.steps.push_back({n - 1, ""});
  }
  request.steps.push_back({-1, "Batch job complete."});
  request.script = &script;
  request.options = &options;

  char* outBytes = nullptr;
  size_t outSize = 0;
  char* errBytes = nullptr;
  size_t errSize = 0;
  ReportSetup setup;
  setup.out = open_memstream(&outBytes, &outSize);
  setup.err = open_memstream(&errBytes, &errSize);
  if (setup.out == nullptr || setup.err == nullptr) broken("cannot open a memory stream");
  FuzzRunner runner(in, options);
  int status = 0;
  {
    Report report(setup, frames);
    status = schedule(request, runner, report);
  }
  const std::string out = drain(setup.out, outBytes, outSize);
  drain(setup.err, errBytes, errSize);
  runner.checkEnd(status, out, options, frames);
  return 0;
}
