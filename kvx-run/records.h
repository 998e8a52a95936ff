// Records of rendered frames, for --resume, and the index of which frame
// moved back each output.
//
// Each rendered frame gets one small file of its own under
// .kvx-run/done/<batch file name>/, written under a temporary name and then
// renamed into place, so that runners sharing the folder over a network
// file system never write into one shared file. The record is removed when
// the frame starts and written only once it succeeded and its outputs are
// in place. It holds digests of the frame file's bytes and of the command,
// each file the frame depends on (dependencies.h) with a digest of its
// bytes, and each output with its size and modification time: a frame
// counts as rendered only while all of these are unchanged and every
// output is there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kvx-run/dependencies.h"
#include "kvx-run/env.h"

namespace kvx::run {

struct FrameDigest {
  uint64_t frameBytes = 0;
  uint64_t frameLength = 0;
  uint64_t command = 0;
};

FrameDigest digestFrame(std::string_view frameBytes, std::string_view command);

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
bool readRecord(Env& env, const std::string& path, Record& record);

// The names of the outputs the record at `path` lists (none without one).
std::vector<std::string> recordedOutputs(Env& env, const std::string& path);

// Whether the frame is rendered: its record holds `digest` and
// `dependencies`, and every output it lists is in `animationFolder` with its
// size and time.
bool alreadyRendered(Env& env, const std::string& path, const FrameDigest& digest,
                     const std::vector<Dependency>& dependencies,
                     const std::string& animationFolder);

// Removes the frame's record, as the frame starts.
void forgetRendered(Env& env, const std::string& path);

// Writes the record, with each of `outputs` (names in `animationFolder`)
// stamped as it is now and the dependencies that are no output. A file the
// frame changed came back as an output; one that changed otherwise (another
// process wrote it) is no output, and its old digest renders the frame
// again. False with `error` set when it cannot be written.
bool recordRendered(Env& env, const std::string& path, int frame, const FrameDigest& digest,
                    const std::vector<Dependency>& dependencies,
                    const std::vector<std::string>& outputs, const std::string& animationFolder,
                    std::string& error);

// The output index: which frame of the batch file last moved back the output
// `name`. Claims `name` for `frame`; false with `otherFrame` set when a
// frame of another process (whose record still lists the name, or which is
// claimed) wrote it.
bool claimOutput(Env& env, const std::string& animationFolder, const std::string& batchName,
                 const std::string& name, int frame, int& otherFrame, std::string& error);

}  // namespace kvx::run
