#include "kvx-run/frame_work.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "kvx-run/command.h"
#include "kvx-run/frame_source.h"
#include "text/folders.h"
#include "text/processes.h"
#include "text/strings.h"

namespace kvx::run {
namespace {

using Clock = std::chrono::steady_clock;

// How long one wait for the commands lasts at most.
constexpr int kWaitMilliseconds = 1000;

}  // namespace

struct FrameWork::State {
  // A frame whose command runs, or ran and is not yet released.
  struct Job {
    int ticket = 0;
    int frame = 0;
    ChildId child = 0;
    bool ended = false;
    Scratch scratch;
    PreparedFrame prepared;
    std::string log;
    Clock::time_point started;
  };

  const RunRequest& request;
  const Options& options;
  std::string logFolder;
  std::string path;
  std::map<std::string, std::string> programs;  // program words found on PATH
  std::unique_ptr<StopGuard> guard;
  std::vector<Job> jobs;
  std::vector<Scratch> idle;      // scratch folders free for the next frame
  std::set<std::string> written;  // names moved back, left out of later mirrors
  int nextTicket = 0;

  explicit State(const RunRequest& r) : request(r), options(*r.options) {}

  Job* find(int ticket) {
    for (Job& job : jobs) {
      if (job.ticket == ticket) return &job;
    }
    return nullptr;
  }

  // A scratch folder for the next frame: a used one brought up to date
  // when one with the same variable file is free, else a new one.
  bool takeScratch(const std::string& variable, const std::string& bytes, Scratch& scratch,
                   std::string& error) {
    while (!idle.empty()) {
      scratch = std::move(idle.back());
      idle.pop_back();
      std::string ignored;
      if (scratch.variableRelative == variable &&
          refreshScratch(request.animationFolder, bytes, written, scratch, ignored)) {
        return true;
      }
      removeScratch(scratch);
    }
    return makeScratch(request.animationFolder, variable, bytes, written, scratch, error);
  }

  // The ended job's outcome for the scheduler.
  void ended(Job& job, const ChildEnd& how, FrameEnd& end) {
    job.ended = true;
    end.ticket = job.ticket;
    end.frame = job.frame;
    end.ended = how;
    end.log = job.log;
    end.seconds = std::chrono::duration<double>(Clock::now() - job.started).count();
    std::vector<Output> found;
    if (!outputs(job.scratch, found, end.error)) return;
    for (Output& out : found) {
      out.from = job.scratch.path + "/" + out.from;
      end.outputs.push_back(std::move(out));
    }
  }
};

FrameWork::FrameWork(const RunRequest& request) : state_(std::make_unique<State>(request)) {
  State& s = *state_;
  s.logFolder = s.options.logFolder;
  if (s.logFolder.empty() && s.options.jobs > 1) {
    s.logFolder = request.animationFolder + "/" + kStateFolder + "/logs/" + request.batchName;
  }
  s.path = programSearchPath();
}

FrameWork::~FrameWork() = default;

const std::string& FrameWork::logFolder() const { return state_->logFolder; }

bool FrameWork::prepare(const FrameBlock& block, PreparedFrame& p, std::string& error) const {
  const State& s = *state_;
  if (!frameBytes(block, p.bytes, error)) return false;
  p.commandText = s.options.commandGiven ? s.options.command : block.command;
  p.digest = digestFrame(p.bytes, p.commandText);
  p.record = recordPath(s.request.animationFolder, s.request.batchName, block.frame);
  return true;
}

bool FrameWork::alreadyRendered(const FrameBlock& block) const {
  PreparedFrame p;
  std::string error;
  return prepare(block, p, error) && run::alreadyRendered(p.record, p.digest);
}

bool FrameWork::begin(std::string& error) {
  State& s = *state_;
  s.guard = std::make_unique<StopGuard>();
  if (!s.logFolder.empty() && !makeFolders(s.logFolder, error)) {
    error = "cannot make the log folder " + s.logFolder + ": " +
            error.substr(error.find(": ") + 2);
    return false;
  }
  return true;
}

Started FrameWork::start(const FrameBlock& block, FrameEnd& end, std::string& error) {
  State& s = *state_;
  State::Job job;
  job.frame = block.frame;
  if (!prepare(block, job.prepared, error)) return Started::failed;
  if (s.options.resume && run::alreadyRendered(job.prepared.record, job.prepared.digest)) {
    return Started::skipped;
  }
  std::string variable;
  if (!variableFilePath(block, s.request.animationFolder, variable, error) ||
      !s.takeScratch(variable, job.prepared.bytes, job.scratch, error)) {
    removeScratch(job.scratch);
    return Started::failed;
  }
  std::string command = job.prepared.commandText;
  if (s.options.commandGiven) {
    std::string file = block.frameFile;
    for (char& c : file) c = c == '\\' ? '/' : c;
    command = expandCommand(command, block.frame, file, variable);
  } else {
    command = resolveProgramWord(command, s.path, &s.programs);
  }
  job.ticket = s.nextTicket++;
  job.started = Clock::now();
  if (trimBlanks(command).empty()) {
    // Nothing to run: the frame is its variable file.
    s.jobs.push_back(std::move(job));
    s.ended(s.jobs.back(), ChildEnd{}, end);
    return Started::finished;
  }
  ChildSetup setup;
  setup.program = "/bin/sh";
  setup.arguments = {"-c", command};
  setup.folder = job.scratch.path;
  setup.ownGroup = true;
  setup.freshSignals = true;
  setup.nullInput = true;
  int log = -1;
  if (!s.logFolder.empty()) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%03d.log", block.frame);
    job.log = s.logFolder + name;
    std::string reason;
    if (!openOutput(job.log, log, reason)) {
      removeScratch(job.scratch);
      error = "cannot write the log " + job.log + ": " + reason;
      return Started::failed;
    }
    setup.output = setup.errors = log;
  }
  std::string reason;
  const bool started = startChild(setup, job.child, reason);
  if (log >= 0) closeOutput(log);
  if (!started) {
    removeScratch(job.scratch);
    error = "cannot start the command: " + reason;
    return Started::failed;
  }
  s.jobs.push_back(std::move(job));
  return Started::running;
}

size_t FrameWork::running() const {
  size_t count = 0;
  for (const State::Job& job : state_->jobs) count += job.ended ? 0 : 1;
  return count;
}

bool FrameWork::wait(FrameEnd& end) {
  State& s = *state_;
  for (int round = 0; round < 2; ++round) {
    for (State::Job& job : s.jobs) {
      if (job.ended) continue;
      if (const std::optional<ChildEnd> how = childEnded(job.child, false)) {
        s.ended(job, *how, end);
        return true;
      }
    }
    if (round == 0) s.guard->waitForEvent(kWaitMilliseconds);
  }
  return false;
}

StopNote FrameWork::stops() const {
  return state_->guard ? state_->guard->note() : StopNote{};
}

bool FrameWork::stopPending() { return state_->guard->stopPending(); }

void FrameWork::signalAll(int signal) {
  for (const State::Job& job : state_->jobs) {
    if (!job.ended) signalGroup(job.child, signal);
  }
}

void FrameWork::killAll() {
  for (const State::Job& job : state_->jobs) {
    if (!job.ended) killGroup(job.child);
  }
}

bool FrameWork::moveBack(const Output& output, std::string& error) {
  State& s = *state_;
  s.written.insert(output.to);
  return renameEntry(output.from, s.request.animationFolder + "/" + output.to, error);
}

bool FrameWork::record(int ticket, std::string& error) {
  const State::Job* job = state_->find(ticket);
  if (job == nullptr) return true;
  return recordRendered(job->prepared.record, job->frame, job->prepared.digest, error);
}

void FrameWork::release(int ticket, Release how) {
  State& s = *state_;
  for (auto it = s.jobs.begin(); it != s.jobs.end(); ++it) {
    if (it->ticket != ticket) continue;
    if (how == Release::reuse) {
      s.idle.push_back(std::move(it->scratch));
    } else if (how == Release::remove) {
      removeScratch(it->scratch);
    }
    s.jobs.erase(it);
    return;
  }
}

void FrameWork::end() {
  State& s = *state_;
  for (const Scratch& scratch : s.idle) removeScratch(scratch);
  s.idle.clear();
}

}  // namespace kvx::run
