#include "kvx-run/runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "kvx-run/command.h"
#include "kvx-run/frame_source.h"
#include "kvx-run/progress.h"
#include "kvx-run/resume.h"
#include "kvx-run/scratch.h"
#include "text/strings.h"

namespace kvx::run {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The signal handlers' only state: the last stopping signal and how many
// arrived.
volatile sig_atomic_t gStopSignal = 0;
volatile sig_atomic_t gStopCount = 0;

void onStopSignal(int signal) {
  gStopSignal = signal;
  gStopCount = gStopCount + 1;
}
void onChild(int) {}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Blocks the signals the run waits for, installs their handlers and hands
// the mask to wait with; the destructor puts everything back.
class SignalGuard {
 public:
  SignalGuard() {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGCHLD);
    for (int s : kStopSignals) sigaddset(&blocked, s);
    ::sigprocmask(SIG_BLOCK, &blocked, &previousMask_);
    waitMask_ = previousMask_;
    sigdelset(&waitMask_, SIGCHLD);
    for (int s : kStopSignals) sigdelset(&waitMask_, s);
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = onStopSignal;
    for (size_t i = 0; i < 3; ++i) ::sigaction(kStopSignals[i], &action, &previous_[i]);
    action.sa_handler = onChild;
    action.sa_flags = SA_NOCLDSTOP;
    ::sigaction(SIGCHLD, &action, &previous_[3]);
    action.sa_handler = SIG_IGN;
    action.sa_flags = 0;
    ::sigaction(SIGPIPE, &action, &previous_[4]);
    gStopSignal = 0;
    gStopCount = 0;
  }
  ~SignalGuard() {
    for (size_t i = 0; i < 3; ++i) ::sigaction(kStopSignals[i], &previous_[i], nullptr);
    ::sigaction(SIGCHLD, &previous_[3], nullptr);
    ::sigaction(SIGPIPE, &previous_[4], nullptr);
    ::sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
  }
  const sigset_t& waitMask() const { return waitMask_; }

 private:
  sigset_t previousMask_;
  sigset_t waitMask_;
  struct sigaction previous_[5];
};

// What a child process does before it becomes the command: its own process
// group, the signals as a new program expects them, the given folder and
// output.
void becomeCommand(const std::string& folder, int outputFd) {
  ::setpgid(0, 0);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = SIG_DFL;
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGPIPE}) ::sigaction(s, &action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  const int input = ::open("/dev/null", O_RDONLY);
  if (input >= 0) ::dup2(input, STDIN_FILENO);
  if (outputFd >= 0) {
    ::dup2(outputFd, STDOUT_FILENO);
    ::dup2(outputFd, STDERR_FILENO);
  }
  if (::chdir(folder.c_str()) != 0) ::_exit(126);
}

std::string statusText(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

std::string frameList(const std::vector<int>& frames) {
  std::string text;
  for (int frame : frames) text += (text.empty() ? "" : ", ") + std::to_string(frame);
  return text;
}

// A frame made ready to run: its bytes read, its command known.
struct Prepared {
  std::string bytes;
  std::string commandText;  // before the program word is looked up
  FrameDigest digest;
  std::string record;
};

class Runner {
 public:
  explicit Runner(const RunRequest& request)
      : r_(request), o_(*request.options), started_(Clock::now()) {
    terminal_ = ::isatty(STDERR_FILENO) == 1;
    for (const PlanStep& step : r_.steps) counts_.total += step.block >= 0 ? 1 : 0;
    logFolder_ = o_.logFolder;
    if (logFolder_.empty() && o_.jobs > 1) {
      logFolder_ = r_.animationFolder + "/" + kStateFolder + "/logs/" + r_.batchName;
    }
    path_ = programSearchPath();
  }

  bool prepare(const FrameBlock& block, Prepared& p, std::string& error) const {
    if (!frameBytes(block, p.bytes, error)) return false;
    p.commandText = o_.commandGiven ? o_.command : block.command;
    p.digest = digestFrame(p.bytes, p.commandText);
    p.record = recordPath(r_.animationFolder, r_.batchName, block.frame);
    return true;
  }

  int list() {
    for (const PlanStep& step : r_.steps) {
      if (step.block < 0) continue;
      const FrameBlock& block = r_.script->blocks[step.block];
      if (o_.resume) {
        Prepared p;
        std::string error;
        if (prepare(block, p, error) && alreadyRendered(p.record, p.digest)) continue;
      }
      std::printf("%d\n", block.frame);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  int run() {
    SignalGuard signals;
    if (!logFolder_.empty()) {
      std::error_code failed;
      fs::create_directories(logFolder_, failed);
      if (failed) {
        message("kvx-run: cannot make the log folder " + logFolder_ + ": " + failed.message());
        return 1;
      }
    }
    size_t next = 0;
    while (true) {
      if (gStopCount > 0) passOnStop();
      const bool stopping = gStopCount > 0 || (failedAny() && !o_.keepGoing);
      // Lines the batch file prints come when every frame before them ended.
      while (!stopping && next < r_.steps.size() && r_.steps[next].block < 0 && running_.empty()) {
        std::printf("%s\n", r_.steps[next++].text.c_str());
        std::fflush(stdout);
      }
      while (!stopping && next < r_.steps.size() && r_.steps[next].block >= 0 &&
             static_cast<int>(running_.size()) < o_.jobs && !stopPending(signals.waitMask())) {
        start(r_.steps[next++].block);
        if (failedAny() && !o_.keepGoing) break;
      }
      if (running_.empty()) {
        const bool more = next < r_.steps.size() && !(gStopCount > 0) &&
                          !(failedAny() && !o_.keepGoing);
        if (!more) break;
        continue;
      }
      waitForChildren(signals.waitMask());
      reap();
      if (terminal_ && !straightThrough()) drawBar();
    }
    for (size_t i = next; i < r_.steps.size(); ++i) {
      if (r_.steps[i].block >= 0) notStarted_.push_back(r_.script->blocks[r_.steps[i].block].frame);
    }
    return summary();
  }

 private:
  struct Job {
    pid_t pid = -1;
    int frame = 0;
    Scratch scratch;
    Prepared prepared;
    std::string log;
    Clock::time_point started;
  };

  bool failedAny() const { return !failed_.empty(); }
  bool straightThrough() const { return logFolder_.empty(); }
  double elapsed() const {
    return std::chrono::duration<double>(Clock::now() - started_).count();
  }

  void clearBar() {
    if (terminal_ && barShown_) std::fputs("\r\033[K", stderr);
    barShown_ = false;
  }
  void drawBar() {
    winsize size{};
    int width = 80;
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) width = size.ws_col;
    std::fprintf(stderr, "\r%s\033[K", progressBar(counts_, elapsed(), width).c_str());
    std::fflush(stderr);
    barShown_ = true;
  }
  // A line on stderr, above the bar on a terminal.
  void message(const std::string& text) {
    clearBar();
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
  }
  // One frame's outcome: a plain line off a terminal, the bar on one.
  void finishedLine(const std::string& text) {
    if (terminal_) {
      drawBar();
      if (straightThrough()) {
        // The commands' own output follows: the bar stays as a line.
        std::fputs("\n", stderr);
        barShown_ = false;
      }
      return;
    }
    const int finished = counts_.done + counts_.skipped + counts_.failed;
    message("kvx-run: " + text + " (" + std::to_string(finished) + "/" +
            std::to_string(counts_.total) + ")");
  }

  void fail(int frame, const std::string& why) {
    failed_.push_back(frame);
    ++counts_.failed;
    message("kvx-run: frame " + std::to_string(frame) + ": " + why);
    finishedLine("frame " + std::to_string(frame) + " failed");
  }

  void start(int blockIndex) {
    const FrameBlock& block = r_.script->blocks[blockIndex];
    Job job;
    job.frame = block.frame;
    std::string error;
    if (!prepare(block, job.prepared, error)) return fail(block.frame, error);
    if (o_.resume && alreadyRendered(job.prepared.record, job.prepared.digest)) {
      ++counts_.skipped;
      finishedLine("frame " + std::to_string(block.frame) + " already rendered, skipped");
      return;
    }
    std::string variable;
    if (!variableFilePath(block, r_.animationFolder, variable, error) ||
        !takeScratch(variable, job.prepared.bytes, job.scratch, error)) {
      removeScratch(job.scratch);
      return fail(block.frame, error);
    }
    std::string command = job.prepared.commandText;
    if (o_.commandGiven) {
      std::string file = block.frameFile;
      for (char& c : file) c = c == '\\' ? '/' : c;
      command = expandCommand(command, block.frame, file, variable);
    } else {
      command = resolveProgramWord(command, path_, &programs_);
    }
    job.started = Clock::now();
    if (trimBlanks(command).empty()) {
      // Nothing to run: the frame is its variable file.
      return finish(job, 0);
    }
    int outputFd = -1;
    if (!straightThrough()) {
      char name[32];
      std::snprintf(name, sizeof name, "/frame-%03d.log", block.frame);
      job.log = logFolder_ + name;
      outputFd = ::open(job.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (outputFd < 0) {
        removeScratch(job.scratch);
        return fail(block.frame, "cannot write the log " + job.log + ": " + std::strerror(errno));
      }
    } else {
      clearBar();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      becomeCommand(job.scratch.path, outputFd);
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (outputFd >= 0) ::close(outputFd);
    if (pid < 0) {
      removeScratch(job.scratch);
      return fail(block.frame, std::string("cannot start the command: ") + std::strerror(errno));
    }
    ::setpgid(pid, pid);  // also here, so that a signal never misses the group
    job.pid = pid;
    running_.push_back(std::move(job));
    if (terminal_ && !straightThrough()) drawBar();
  }

  // Takes a stop signal that arrived while the run was busy, so that no
  // frame starts after it.
  bool stopPending(const sigset_t& mask) {
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    bool any = false;
    for (int s : kStopSignals) any = any || sigismember(&pending, s) == 1;
    if (any) {
      timespec none{0, 0};
      ::pselect(0, nullptr, nullptr, nullptr, &none, &mask);
    }
    return gStopCount > 0;
  }

  // A scratch folder for the next frame: a used one brought up to date
  // when one with the same variable file is free, else a new one.
  bool takeScratch(const std::string& variable, const std::string& bytes, Scratch& scratch,
                   std::string& error) {
    while (!idle_.empty()) {
      scratch = std::move(idle_.back());
      idle_.pop_back();
      std::string ignored;
      if (scratch.variableRelative == variable &&
          refreshScratch(r_.animationFolder, bytes, written_, scratch, ignored)) {
        return true;
      }
      removeScratch(scratch);
    }
    return makeScratch(r_.animationFolder, variable, bytes, written_, scratch, error);
  }

  void waitForChildren(const sigset_t& mask) {
    timespec tick{1, 0};
    ::pselect(0, nullptr, nullptr, nullptr, &tick, &mask);
  }

  void reap() {
    for (size_t i = 0; i < running_.size();) {
      int status = 0;
      const pid_t ended = ::waitpid(running_[i].pid, &status, WNOHANG);
      if (ended == running_[i].pid) {
        Job job = std::move(running_[i]);
        running_.erase(running_.begin() + static_cast<long>(i));
        finish(job, status);
      } else {
        ++i;
      }
    }
  }

  // A stop signal: the running commands get it too; from the second one on
  // they are killed.
  void passOnStop() {
    if (gStopCount == passedOn_) return;
    passedOn_ = gStopCount;
    const int signal = passedOn_ > 1 ? SIGKILL : gStopSignal;
    for (const Job& job : running_) ::kill(-job.pid, signal);
  }

  void finish(Job& job, int status) {
    if (gStopCount > 0) {
      // Interrupted: nothing of the frame is moved back.
      removeScratch(job.scratch);
      interrupted_.push_back(job.frame);
      return;
    }
    const std::vector<Output> found = outputs(job.scratch);
    for (const Output& out : found) {
      const auto earlier = movedBack_.find(out.to);
      if (earlier == movedBack_.end() || earlier->second == job.frame) continue;
      return fail(job.frame, "frames " + std::to_string(earlier->second) + " and " +
                                 std::to_string(job.frame) + " both wrote " + out.to +
                                 "; frame " + std::to_string(job.frame) + "'s file is kept in " +
                                 job.scratch.path + "/" + out.from);
    }
    for (const Output& out : found) {
      movedBack_[out.to] = job.frame;
      written_.insert(out.to);
      const std::string from = job.scratch.path + "/" + out.from;
      const std::string to = r_.animationFolder + "/" + out.to;
      if (::rename(from.c_str(), to.c_str()) != 0) {
        return fail(job.frame, "cannot move " + out.to + " back: " + std::strerror(errno) +
                                   "; it is kept in " + from);
      }
    }
    idle_.push_back(std::move(job.scratch));
    const std::string seconds =
        std::to_string(std::chrono::duration<double>(Clock::now() - job.started).count());
    if (status != 0) {
      std::string why = "the command failed (" + statusText(status) + ")";
      if (!job.log.empty()) why += "; see " + job.log;
      return fail(job.frame, why);
    }
    std::string error;
    if (!recordRendered(job.prepared.record, job.frame, job.prepared.digest, error)) {
      message("kvx-run: frame " + std::to_string(job.frame) + ": " + error);
    }
    ++counts_.done;
    finishedLine("frame " + std::to_string(job.frame) + " rendered in " +
                 seconds.substr(0, seconds.find('.') + 2) + " s");
  }

  int summary() {
    for (const Scratch& scratch : idle_) removeScratch(scratch);
    idle_.clear();
    clearBar();
    if (gStopCount > 0) {
      std::string text = "kvx-run: interrupted";
      std::vector<int> unfinished = interrupted_;
      unfinished.insert(unfinished.end(), notStarted_.begin(), notStarted_.end());
      if (!unfinished.empty()) text += "; frames not rendered: " + frameList(unfinished);
      message(text);
      return 128 + gStopSignal;
    }
    if (counts_.total == 0) return 0;
    std::string text = "kvx-run: " + std::to_string(counts_.done) + " of " +
                       std::to_string(counts_.total) + " frames rendered";
    if (counts_.skipped > 0) text += ", " + std::to_string(counts_.skipped) + " already rendered";
    text += " in " + clockText(elapsed());
    message(text);
    if (failed_.empty()) return 0;
    message("kvx-run: frames failed: " + frameList(failed_));
    if (!notStarted_.empty()) {
      message("kvx-run: frames not started after the failure: " + frameList(notStarted_));
    }
    return 1;
  }

  const RunRequest& r_;
  const Options& o_;
  Clock::time_point started_;
  bool terminal_ = false;
  bool barShown_ = false;
  std::string logFolder_;
  std::string path_;
  std::map<std::string, std::string> programs_;  // program words found on PATH
  Counts counts_;
  std::vector<Job> running_;
  std::vector<Scratch> idle_;  // scratch folders free for the next frame
  std::map<std::string, int> movedBack_;  // output name to the frame that wrote it
  std::set<std::string> written_;          // the same names, left out of later mirrors
  std::vector<int> failed_;
  std::vector<int> notStarted_;
  std::vector<int> interrupted_;
  sig_atomic_t passedOn_ = 0;
};

}  // namespace

int runPlan(const RunRequest& request) { return Runner(request).run(); }

int listPlan(const RunRequest& request) { return Runner(request).list(); }

}  // namespace kvx::run
