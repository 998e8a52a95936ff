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
    int slot = -1;
    std::map<std::string, std::set<int>> inPlace;  // written files, with the others running
    bool writesLost = false;  // the system dropped changes while it ran
    std::string commandUpper;  // the command as it ran, upper-cased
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
  std::unique_ptr<ScratchSpace> scratch;
  std::vector<Job> jobs;
  int nextTicket = 0;

  explicit State(const RunRequest& r) : request(r), options(*r.options) {}

  // Gives the writes into the folder's files since the last look to the
  // frames running now; each write also names the others that ran.
  void lookAtWrites() {
    std::vector<std::string> names;
    bool lost = false;
    scratch->writesInPlace(names, lost);
    for (Job& job : jobs) job.writesLost = job.writesLost || (lost && !job.ended);
    if (names.empty()) return;
    for (const std::string& name : names) {
      std::vector<Job*> running;
      for (Job& job : jobs) {
        if (!job.ended && job.child != 0) running.push_back(&job);
      }
      // Of frames running at once, the one whose command names the file is
      // given the write, when there is just one.
      if (running.size() > 1) {
        const std::string upper = upperCase(name.substr(name.rfind('/') + 1));
        std::vector<Job*> naming;
        for (Job* job : running) {
          if (job->commandUpper.find(upper) != std::string::npos) naming.push_back(job);
        }
        if (naming.size() == 1) running = naming;
      }
      for (Job* job : running) {
        std::set<int>& others = job->inPlace[name];
        for (const Job* other : running) {
          if (other != job) others.insert(other->frame);
        }
      }
    }
  }

  Job* find(int ticket) {
    for (Job& job : jobs) {
      if (job.ticket == ticket) return &job;
    }
    return nullptr;
  }

  // The ended job's outcome for the scheduler.
  void ended(Job& job, const ChildEnd& how, FrameEnd& end) {
    end.ticket = job.ticket;
    end.frame = job.frame;
    end.ended = how;
    end.log = job.log;
    end.seconds = std::chrono::duration<double>(Clock::now() - job.started).count();
    lookAtWrites();
    job.ended = true;
    if (job.writesLost) {
      end.error = "kvx-run cannot tell which files of the folder it wrote (the system dropped "
                  "changes of the folder)";
      return;
    }
    for (auto& [name, others] : job.inPlace) {
      end.inPlace.push_back({name, std::vector<int>(others.begin(), others.end())});
    }
    std::vector<Output> found;
    if (!scratch->outputs(job.slot, found, end.error)) return;
    const std::string& folder = scratch->folder(job.slot);
    for (Output& out : found) {
      out.from = folder + "/" + out.from;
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

bool FrameWork::watching() const { return state_->scratch && state_->scratch->watching(); }

bool FrameWork::begin(std::string& error) {
  State& s = *state_;
  s.guard = std::make_unique<StopGuard>();
  std::string root = scratchRoot(s.options.scratchFolder);
  if (root.front() != '/') root = s.request.animationFolder + "/" + root;
  s.scratch = std::make_unique<ScratchSpace>(s.request.animationFolder, root);
  // Outputs that cannot be renamed into the folder are copied there
  // through the state folder.
  if (!s.scratch->begin(error) ||
      !makeFolders(s.request.animationFolder + "/" + kStateFolder, error)) {
    return false;
  }
  if (!s.logFolder.empty() && !makeFolders(s.logFolder, error)) {
    error = "cannot make the log folder " + s.logFolder + ": " +
            error.substr(error.find(": ") + 2);
    return false;
  }
  if (!s.scratch->watching() && s.options.jobs > 1) {
    error = "this system does not tell kvx-run of changes to the folder: every frame lists "
            "it, and a frame writing into one of its files is not seen";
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
      !s.scratch->take(variable, job.prepared.bytes, job.slot, error)) {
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
  setup.folder = s.scratch->folder(job.slot);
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
      s.scratch->release(job.slot, SlotEnd::remove);
      error = "cannot write the log " + job.log + ": " + reason;
      return Started::failed;
    }
    setup.output = setup.errors = log;
  }
  // Writes so far belong to the frames that ran before this one started.
  s.lookAtWrites();
  job.commandUpper = upperCase(command);
  std::string reason;
  const bool started = startChild(setup, job.child, reason);
  if (log >= 0) closeOutput(log);
  if (!started) {
    s.scratch->release(job.slot, SlotEnd::remove);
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
  s.scratch->movedBack(output.to);
  return moveWhole(output.from, s.request.animationFolder + "/" + output.to,
                   s.request.animationFolder + "/" + kStateFolder, error);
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
    s.scratch->release(it->slot, how == Release::reuse    ? SlotEnd::reuse
                                 : how == Release::remove ? SlotEnd::remove
                                                          : SlotEnd::keep);
    s.jobs.erase(it);
    return;
  }
}

void FrameWork::end() {
  State& s = *state_;
  if (s.scratch) s.scratch->end();
}

}  // namespace kvx::run
