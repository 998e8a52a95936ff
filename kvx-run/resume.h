// Records of rendered frames, for --resume, and the claims on frames being
// rendered, for processes on several hosts sharing one folder.
//
// Each rendered frame gets one small file of its own under
// .kvx-run/done/<batch file name>/, written under a temporary name and then
// renamed into place, so that runners sharing the folder over a network
// file system never write into one shared file. The record is removed when
// the frame starts and written only once it succeeded and its outputs are
// in place. It holds digests of the frame file's bytes and of the command,
// each file the frame depends on (--depends, and the files the command
// names) with a digest of its bytes, and each output with its size and
// modification time: a frame counts as rendered only while all of these
// are unchanged and every output is there.
//
// A frame being rendered is claimed by a file under .kvx-run/claims/,
// made with an exclusive create and holding the host, the process and the
// start time. A claim whose process is gone (on this host) or that is
// older than the claim timeout is taken over.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::run {

struct FrameDigest {
  uint64_t frameBytes = 0;
  uint64_t frameLength = 0;
  uint64_t command = 0;
};

FrameDigest digestFrame(std::string_view frameBytes, std::string_view command);

// A file a frame depends on, by its name in the animation folder.
struct Dependency {
  std::string name;
  uint64_t digest = 0;
  bool named = false;  // named by the command (else given with --depends)
  uint64_t size = 0;   // as it was when its bytes were read
  int64_t modified = 0;
  friend bool operator<(const Dependency& a, const Dependency& b) { return a.name < b.name; }
};

// The files frames depend on. The folder is listed once for the run and
// each file's bytes are read once, so a frame costs a lookup per command
// word, whatever the folder holds.
class Dependencies {
 public:
  // `given` are the --depends files, as host paths from the animation
  // folder. False with `error` set when one cannot be read.
  bool begin(const std::string& animationFolder, const std::vector<std::string>& given,
             std::string& error);
  // The --depends files, and the files of the folder that a word of
  // `command` names (a word, or one with an option letter before it such as
  // povray's "+Iorbit.pov"; the program word left out), ignoring case, but
  // not `leaveOut` (the frame's own variable file and outputs). Sorted by
  // name.
  std::vector<Dependency> of(std::string_view command, const std::vector<std::string>& leaveOut);

 private:
  bool digestOf(const std::string& name, Dependency& dependency);
  std::string folder_;
  std::vector<Dependency> given_;
  std::map<std::string, std::string> entries_;  // upper-case name to the folder's entry
  std::map<std::string, Dependency> digests_;   // entry to the digest of its bytes
};

// What a record says.
struct Record {
  int frame = 0;
  FrameDigest digest;
  std::vector<Dependency> dependencies;
  struct Output {
    std::string name;
    uint64_t size = 0;
    int64_t modified = 0;  // nanoseconds
  };
  std::vector<Output> outputs;
};

// The record's path for `frame` of the batch file named `batchName`.
std::string recordPath(const std::string& animationFolder, const std::string& batchName, int frame);

// The record at `path`, when there is one that reads as a record.
bool readRecord(const std::string& path, Record& record);

// The names of the outputs the record at `path` lists (none without one).
std::vector<std::string> recordedOutputs(const std::string& path);

// Whether the frame is rendered: its record holds `digest` and
// `dependencies`, and every output it lists is in `animationFolder` with its
// size and time.
bool alreadyRendered(const std::string& path, const FrameDigest& digest,
                     const std::vector<Dependency>& dependencies,
                     const std::string& animationFolder);

// Removes the frame's record, as the frame starts.
void forgetRendered(const std::string& path);

// Writes the record, with each of `outputs` (names in `animationFolder`)
// stamped as it is now and the dependencies that are no output; a file the
// command named that changed while the frame rendered (one it wrote in
// place) is an output too. False with `error` set when it cannot be
// written.
bool recordRendered(const std::string& path, int frame, const FrameDigest& digest,
                    const std::vector<Dependency>& dependencies,
                    const std::vector<std::string>& outputs, const std::string& animationFolder,
                    std::string& error);

// A claim on a frame, held while it renders.
struct Claim {
  std::string path;
  bool held = false;
};

// Claims the frame, taking over a stale claim. False when another live
// process holds it, with `holder` saying which ("host vm, process 1234,
// since 08:10:03 UTC"); false with `error` set when the claim cannot be made.
bool claimFrame(const std::string& animationFolder, const std::string& batchName, int frame,
                long timeoutSeconds, Claim& claim, std::string& holder, std::string& error);
void releaseClaim(Claim& claim);

// The output index: which frame of the batch file last moved back the output
// `name`. Claims `name` for `frame`; false with `otherFrame` set when a
// frame of another process (whose record still lists the name) wrote it.
bool claimOutput(const std::string& animationFolder, const std::string& batchName,
                 const std::string& name, int frame, int& otherFrame, std::string& error);

}  // namespace kvx::run
