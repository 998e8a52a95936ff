#include "kvx-run/frame_work.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

#include "kvx-run/command.h"
#include "kvx-run/frame_source.h"
#include "kvx-run/view.h"
#include "text/children.h"
#include "text/clock.h"
#include "text/command_line.h"
#include "text/folders.h"
#include "text/numbers.h"
#include "text/strings.h"

namespace kvx::run {
namespace {

// How long one wait for the commands lasts at most.
constexpr int kWaitMilliseconds = 1000;
// How long a command that --timeout stopped with SIGTERM has to end before
// SIGKILL.
constexpr double kTimeoutGraceSeconds = 2;

}  // namespace

struct FrameWork::State {
  // A frame whose command runs, or ran and is not yet released.
  struct Job {
    int ticket = 0;
    int frame = 0;
    ChildId child = 0;
    bool ended = false;
    int slot = -1;
    PreparedFrame prepared;
    std::string log;
    int64_t started = 0;  // the Env's monotonic clock
    double startedAt = 0;
    std::string command;
    FrameClaim claim;
    bool terminated = false;  // --timeout sent SIGTERM
    double limit = 0;         // the time limit it ran past, once terminated
    bool claimLost = false;   // its lease lapsed and another process took the frame
    // Holds both the files written in place and those found in the scratch folder; record() passes
    // them on, so that a later prepare can leave them out of the dependencies.
    std::vector<std::string> outputs;  // names in the animation folder
  };

  const RunRequest& request;
  const Options& options;
  std::string logFolder;
  std::string path;
  std::map<std::string, std::string> programs;  // program words found on PATH
  // Variable file names resolved so far, to their paths in the folder: the
  // lookup of a name not there (the variable file is only in the scratch
  // folders) lists the folder, which no frame may have to do again.
  std::map<std::string, std::string> variables;
  std::unique_ptr<StopGuard> guard;
  std::unique_ptr<ScratchSpace> scratch;
  std::vector<Job> jobs;
  int nextTicket = 0;
  Env& env = hostEnv();
  mutable Dependencies dependencies{env};
  std::string dependenciesError;
  LeaseTimes lease;
  double limit = 0;  // seconds a command may run (limitTime), 0 for no limit
  std::set<int> seenHeld;  // frames found held elsewhere, rendered there perhaps
  const std::set<std::string>* entries = nullptr;  // the folder's, listed once (scratch)

  // Renews the running frames' leases that are due; a frame whose claim
  // another process took over (its lease lapsed) is stopped.
  void renewLeases() {
    for (Job& job : jobs) {
      if (job.ended || job.claimLost || job.claim.renewIfDue()) continue;
      job.claimLost = true;
      if (job.child != 0) killGroup(job.child);
    }
  }

  explicit State(const RunRequest& r) : request(r), options(*r.options) {}

  // The variable file's place, from the task's listing of the folder when
  // there is one.
  bool variablePath(const FrameBlock& block, std::string& variable, std::string& error) const {
    return entries != nullptr
               ? variableFilePath(block, request.animationFolder, *entries, variable, error)
               : variableFilePath(block, request.animationFolder, variable, error);
  }

  // The pointer goes stale as soon as `jobs` grows or loses an entry.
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
    end.seconds = secondsBetween(job.started, env.monotonic());
    end.startedAt = job.startedAt;
    end.command = job.command;
    end.timedOut = job.terminated;
    end.timeLimit = job.limit;
    job.ended = true;
    if (job.claimLost) {
      end.error = "its claim lapsed and another process took the frame over";
      return;
    }
    std::vector<Output> found;
    if (!scratch->outputs(job.slot, found, end.error)) return;
    const std::string& folder = scratch->folder(job.slot);
    for (Output& out : found) {
      out.from = folder + "/" + out.from;
      job.outputs.push_back(out.to);
      end.outputs.push_back(std::move(out));
    }
  }

  // --timeout: SIGTERM to a command past its time, SIGKILL once the grace
  // has passed too. The milliseconds until the next such moment.
  int enforceTimeouts() {
    double soonest = kWaitMilliseconds / 1000.0;
    for (Job& job : jobs) {
      if (job.ended || (limit <= 0 && !job.terminated)) continue;
      const double ran = secondsBetween(job.started, env.monotonic());
      if (!job.terminated && ran >= limit) {
        terminateGroup(job.child);
        job.terminated = true;
        job.limit = limit;
      }
      if (job.terminated && ran >= job.limit + kTimeoutGraceSeconds) killGroup(job.child);
      const double due = job.terminated ? job.limit + kTimeoutGraceSeconds - ran : limit - ran;
      if (due < soonest) soonest = due;
    }
    return soonest <= 0 ? 1 : static_cast<int>(soonest * 1000) + 1;
  }
};

FrameWork::FrameWork(const RunRequest& request) : state_(std::make_unique<State>(request)) {
  State& s = *state_;
  s.logFolder = s.options.logFolder;
  if (s.logFolder.empty() && logsByDefault(s.options, request.progressBar)) {
    s.logFolder = request.animationFolder + "/" + kStateFolder + "/logs/" + request.batchName;
  }
  s.path = programSearchPath();
  s.lease = leaseTimesFor(s.options.claimTimeout);
  if (!s.dependencies.begin(request.animationFolder, s.options.depends, s.dependenciesError)) {
    // begin() reports it.
  }
}

// Defined here because unique_ptr needs the complete State to destroy it, and the header only
// declares it.
FrameWork::~FrameWork() = default;

const std::string& FrameWork::logFolder() const { return state_->logFolder; }

bool FrameWork::prepare(const FrameBlock& block, PreparedFrame& p, std::string& error) const {
  const State& s = *state_;
  if (!frameBytes(block, p.bytes, error)) return false;
  p.commandText = s.options.commandGiven ? s.options.command : block.command;
  p.digest = digestFrame(p.bytes, p.commandText);
  p.record = recordPath(s.request.animationFolder, s.request.batchName, block.frame);
  // The files the command names count, but not the frame's own variable
  // file; a record leaves out what the frame wrote.
  std::vector<std::string> leaveOut = {std::string(lastNamePart(block.variableFile))};
  p.recorded = recordedOutputs(s.env, p.record);
  leaveOut.insert(leaveOut.end(), p.recorded.begin(), p.recorded.end());
  // A recorded output is known by its record (size and time): its bytes
  // are never read.
  p.sinceRecord = s.dependencies.of(p.commandText, leaveOut);
  p.dependencies = p.sinceRecord;
  return true;
}

bool FrameWork::alreadyRendered(const FrameBlock& block) const {
  PreparedFrame p;
  std::string error;
  return prepare(block, p, error) &&
         run::alreadyRendered(state_->env, p.record, p.digest, p.sinceRecord,
                              state_->request.animationFolder);
}

std::string FrameWork::commandFor(const FrameBlock& block, const PreparedFrame& prepared,
                                  const std::string& variable) const {
  State& s = *state_;
  if (!s.options.commandGiven) return resolveProgramWord(prepared.commandText, s.path, &s.programs);
  return expandCommand(prepared.commandText, block.frame, forwardSlashes(block.frameFile),
                       variable);
}

bool FrameWork::describe(const FrameBlock& block, std::string& command,
                         std::vector<Dependency>& dependencies, std::string& error) const {
  PreparedFrame p;
  std::string variable;
  if (!prepare(block, p, error) ||
      !variableFilePath(block, state_->request.animationFolder, variable, error)) {
    return false;
  }
  command = commandFor(block, p, variable);
  dependencies = p.sinceRecord;  // never its own recorded outputs
  return true;
}

bool FrameWork::begin(std::string& error) {
  State& s = *state_;
  if (!s.dependenciesError.empty()) {
    error = s.dependenciesError;
    return false;
  }
  s.guard = std::make_unique<StopGuard>();
  std::string root = scratchRoot(s.options.scratchFolder);
  if (root.front() != '/') root = s.request.animationFolder + "/" + root;
  s.scratch = std::make_unique<ScratchSpace>(s.request.animationFolder, root);
  size_t frames = 0;
  for (const PlanStep& step : s.request.steps) frames += step.block >= 0 ? 1 : 0;
  s.scratch->expect(std::min<size_t>(frames, static_cast<size_t>(s.options.jobs)));
  // Outputs that cannot be renamed into the folder are copied there
  // through the state folder.
  if (!s.scratch->begin(error) ||
      !succeeded(makeFolders(s.request.animationFolder + "/" + kStateFolder), error)) {
    return false;
  }
  if (!s.logFolder.empty()) {
    if (const Status made = makeFolders(s.logFolder); !made.ok()) {
      error = "cannot make the log folder " + s.logFolder + ": " + std::string(made.reason());
      return false;
    }
  }
  // The folder is listed once for the task, after its watch began: the
  // dependencies and the variable file's lookup take their entries from
  // that listing.
  std::string unlisted;
  const std::set<std::string>* entries = s.scratch->entries(unlisted);
  if (entries != nullptr) {
    s.dependencies.useEntries(*entries);
    s.entries = entries;
  }
  // The slots are built now, so that a watch the system refuses is told
  // before any frame runs.
  for (const PlanStep& step : s.request.steps) {
    if (step.block < 0) continue;
    const FrameBlock& block = s.request.script->blocks[step.block];
    std::string variable;
    std::string ignored;
    if (s.variablePath(block, variable, ignored)) {
      s.variables[block.variableFile] = variable;
      (void)s.scratch->build(variable, ignored);
    }
    break;
  }
  if (!s.scratch->watching()) {
    error = "this system does not tell kvx-run of changes to the folder: every frame lists it";
  }
  return true;
}

Started FrameWork::start(const FrameBlock& block, FrameEnd& end, std::string& error) {
  State& s = *state_;
  State::Job job;
  job.frame = block.frame;
  if (!prepare(block, job.prepared, error)) return Started::failed;
  // A frame another process held may have been rendered there meanwhile.
  if ((s.options.resume || s.seenHeld.count(block.frame) != 0) &&
      run::alreadyRendered(s.env, job.prepared.record, job.prepared.digest,
                           job.prepared.sinceRecord, s.request.animationFolder)) {
    return Started::skipped;
  }
  Holder holder;
  switch (job.claim.take(s.env, {s.request.animationFolder, s.request.batchName}, block.frame,
                         s.lease, holder, error)) {
    case Claimed::taken:
      break;
    case Claimed::elsewhere:
      s.seenHeld.insert(block.frame);
      error = holderText(holder);
      return Started::elsewhere;
    case Claimed::failed:
      return Started::failed;
  }
  // Another process may have rendered it between the look at its record
  // and the claim: a record is written before its claim goes. The frame is
  // prepared afresh for that look, since what it depends on was worked out
  // without that record: an output the other process moved back meanwhile
  // would count as a file the command names, and no record would match.
  if (s.options.resume || s.seenHeld.count(block.frame) != 0) {
    PreparedFrame now;
    if (!prepare(block, now, error)) return Started::failed;
    job.prepared = std::move(now);
    if (run::alreadyRendered(s.env, job.prepared.record, job.prepared.digest,
                             job.prepared.sinceRecord, s.request.animationFolder)) {
      return Started::skipped;
    }
  }
  // From here on the frame is not rendered until it has succeeded; the
  // claim goes with the job on every way out.
  forgetRendered(s.env, job.prepared.record);
  std::string variable;
  if (const auto known = s.variables.find(block.variableFile); known != s.variables.end()) {
    variable = known->second;
  } else if (s.variablePath(block, variable, error)) {
    s.variables[block.variableFile] = variable;
  } else {
    return Started::failed;
  }
  const std::string command = commandFor(block, job.prepared, variable);
  // The files the command names and those its record lists are the
  // frame's own copies.
  std::vector<std::string> names = commandNames(command);
  names.insert(names.end(), job.prepared.recorded.begin(), job.prepared.recorded.end());
  if (!s.scratch->take(variable, job.prepared.bytes, names, job.slot, error)) {
    return Started::failed;
  }
  job.ticket = s.nextTicket++;
  job.started = s.env.monotonic();
  job.startedAt = static_cast<double>(s.env.wallClock()) / 1e9;
  job.command = command;
  if (trimBlanks(command).empty()) {
    // Nothing to run: the frame is its variable file.
    s.jobs.push_back(std::move(job));
    s.ended(s.jobs.back(), ChildEnd{}, end);
    return Started::finished;
  }
  ChildSetup setup;
  setup.program = "/bin/sh";
  // The frame's names in the command's environment, as {frame} and the
  // rest are in a --command text.
  const std::string file = forwardSlashes(block.frameFile);
  const std::string ext = frameExtension(static_cast<int16_t>(block.frame));
  setup.arguments = {"-c", "KVX_FRAME=" + std::to_string(block.frame) + " KVX_EXT=" + ext +
                               " KVX_FILE=" + shellWord(file) + " KVX_VAR=" +
                               shellWord(variable) +
                               "; export KVX_FRAME KVX_EXT KVX_FILE KVX_VAR\n" + command};
  setup.folder = s.scratch->folder(job.slot);
  setup.ownGroup = true;
  setup.freshSignals = true;
  setup.nullInput = true;
  setup.dieWithParent = true;  // no command outlives a killed kvx-run
  int log = -1;
  if (!s.logFolder.empty()) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%03d.log", block.frame);
    job.log = s.logFolder + name;
    const Result<int> opened = openOutput(job.log);
    if (!opened.ok()) {
      s.scratch->release(job.slot, Release::remove);
      error = "cannot write the log " + job.log + ": " + std::string(opened.status().reason());
      return Started::failed;
    }
    log = opened.value();
    setup.output = setup.errors = log;
  }
  const Result<ChildId> started = startChild(setup);
  if (log >= 0) closeOutput(log);
  if (!started.ok()) {
    s.scratch->release(job.slot, Release::remove);
    error = "cannot start the command: " + std::string(started.status().reason());
    return Started::failed;
  }
  job.child = started.value();
  s.jobs.push_back(std::move(job));
  return Started::running;
}

void FrameWork::limitTime(double seconds) { state_->limit = seconds; }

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
      if (const std::optional<ChildEnd> how = childEnded(job.child, Wait::no)) {
        s.ended(job, *how, end);
        return true;
      }
    }
    if (round == 0) {
      s.renewLeases();
      s.guard->waitForEvent(s.enforceTimeouts());
    }
  }
  return false;
}

double FrameWork::seconds() {
  return static_cast<double>(state_->env.monotonic()) / 1e9;
}

std::optional<Holder> FrameWork::heldBy(const FrameBlock& block) const {
  const State& s = *state_;
  return frameHolder(s.env, {s.request.animationFolder, s.request.batchName}, block.frame,
                     s.lease);
}

StopNote FrameWork::stops() const {
  return state_->guard ? state_->guard->note() : StopNote{};
}

// Uses the guard without a test, so begin must have run.
bool FrameWork::stopPending() { return state_->guard->stopPending(); }

void FrameWork::signalAll(int signal) {
  for (const State::Job& job : state_->jobs) {
    // An ended job is passed over, as the system may have given its process number to something
    // else.
    if (!job.ended) signalGroup(job.child, signal);
  }
}

void FrameWork::killAll() {
  for (const State::Job& job : state_->jobs) {
    if (!job.ended) killGroup(job.child);
  }
}

bool FrameWork::claimOutput(int ticket, const Output& output, int& otherFrame,
                            std::string& error) {
  const State& s = *state_;
  const State::Job* job = state_->find(ticket);
  if (job == nullptr) return true;
  return run::claimOutput(state_->env, s.request.animationFolder, s.request.batchName, output.to,
                          job->frame, otherFrame, error);
}

bool FrameWork::keepFailed(int ticket, const std::vector<Output>& outputs, std::string& where,
                           std::string& error) {
  const State& s = *state_;
  const State::Job* job = state_->find(ticket);
  if (job == nullptr) return true;
  std::string folder = s.logFolder;
  if (folder.empty()) {
    folder = s.request.animationFolder + "/" + kStateFolder + "/logs/" + s.request.batchName;
  }
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%03d", job->frame);
  folder += name;
  removeTree(folder);
  if (!succeeded(makeFolders(folder), error)) return false;
  for (const Output& out : outputs) {
    std::string to = out.to;
    for (char& c : to) c = c == '/' ? '_' : c;
    if (const Status kept = moveWhole(out.from, folder + "/" + to, folder); !kept.ok()) {
      error = "cannot keep " + out.to + " in " + folder + ": " + std::string(kept.reason());
      return false;
    }
  }
  where = folder;
  return true;
}

bool FrameWork::moveBack(const Output& output, std::string& error) {
  State& s = *state_;
  s.scratch->movedBack(output.to);
  const Status moved = moveWhole(output.from, s.request.animationFolder + "/" + output.to,
                                 s.request.animationFolder + "/" + kStateFolder);
  if (!moved.ok()) error = moved.reason();
  return moved.ok();
}

bool FrameWork::record(int ticket, std::string& error) {
  const State::Job* job = state_->find(ticket);
  if (job == nullptr) return true;
  return recordRendered(state_->env, job->prepared.record, job->frame, job->prepared.digest,
                        job->prepared.dependencies, job->outputs, state_->request.animationFolder,
                        error);
}

void FrameWork::release(int ticket, Release how) {
  State& s = *state_;
  for (auto it = s.jobs.begin(); it != s.jobs.end(); ++it) {
    if (it->ticket != ticket) continue;
    it->claim.release();
    s.scratch->release(it->slot, how);
    s.jobs.erase(it);
    return;
  }
}

void FrameWork::end() {
  State& s = *state_;
  for (State::Job& job : s.jobs) job.claim.release();
  if (s.scratch) s.scratch->end();
}

}  // namespace kvx::run
