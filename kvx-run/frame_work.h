// The frame's work: the FrameRunner that renders (schedule.h).
//
// For each frame it reads the frame file's bytes, gives the frame a scratch
// folder (scratch.h) with its own variable file and its own copies of the
// folder files it names or last wrote (view.h), runs the command there
// through /bin/sh in a process group of its own (so that a signal reaches
// the whole command), with its output in the frame's log when there is a
// log folder, and when the command ends lists what it left. Outputs move
// back by rename; a successful frame is recorded for --resume (records.h),
// a failed one's are kept in its own folder beside the logs. A frame is
// claimed while it renders (a lease, renewed while the frame waits for its
// command), so that other processes sharing the folder leave it alone, and
// its record is removed as it starts. A command that runs past the time
// limit the scheduler sets (--timeout) gets SIGTERM, and SIGKILL a while
// later.
// A scratch folder whose frame is done serves the next frame with the same
// variable file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kvx-run/claims.h"
#include "kvx-run/dependencies.h"
#include "kvx-run/env.h"
#include "kvx-run/frame_runner.h"
#include "kvx-run/records.h"

namespace kvx::run {

// A frame made ready to run: its bytes read, its command known.
struct PreparedFrame {
  std::string bytes;
  std::string commandText;  // before the program word is looked up
  FrameDigest digest;
  std::vector<Dependency> dependencies;  // as the frame starts, for its record
  std::vector<Dependency> sinceRecord;   // the same but what the record lists as outputs
  std::vector<std::string> recorded;     // the outputs its record lists
  std::string record;
};

class FrameWork final : public FrameRunner {
 public:
  explicit FrameWork(const RunRequest& request);
  ~FrameWork() override;

  // The log folder the commands' output goes to; empty when it goes
  // straight to the terminal.
  const std::string& logFolder() const;

  // Reads the frame's bytes and works out its command and record; false
  // with `error` set when the frame file cannot be read.
  bool prepare(const FrameBlock& block, PreparedFrame& prepared, std::string& error) const;
  // Whether --resume would skip the frame.
  bool alreadyRendered(const FrameBlock& block) const;
  // The command the frame would run and the files it depends on, for
  // --dry-run; false with `error` set when the frame cannot be prepared.
  bool describe(const FrameBlock& block, std::string& command,
                std::vector<Dependency>& dependencies, std::string& error) const;

  bool begin(std::string& error) override;
  Started start(const FrameBlock& block, FrameEnd& end, std::string& error) override;
  size_t running() const override;
  void limitTime(double seconds) override;
  bool wait(FrameEnd& end) override;
  StopNote stops() const override;
  bool stopPending() override;
  void signalAll(int signal) override;
  void killAll() override;
  bool claimOutput(int ticket, const Output& output, int& otherFrame,
                   std::string& error) override;
  bool moveBack(const Output& output, std::string& error) override;
  bool keepFailed(int ticket, const std::vector<Output>& outputs, std::string& where,
                  std::string& error) override;
  bool record(int ticket, std::string& error) override;
  void release(int ticket, Release how) override;
  void end() override;
  double seconds() override;
  // The live lease another process holds on the frame, if any (--list).
  std::optional<Holder> heldBy(const FrameBlock& block) const;

 private:
  std::string commandFor(const FrameBlock& block, const PreparedFrame& prepared,
                         const std::string& variable) const;
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kvx::run
