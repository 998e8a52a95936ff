// Records of finished frames, for --resume.
//
// Each finished frame gets one small file of its own under
// .kvx-run/done/<batch file name>/, written under a temporary name and then
// renamed into place, so runners on several hosts sharing the folder over a
// network file system never write into one shared file. A record holds a
// digest of the frame file's bytes and of the command that rendered them: a
// frame counts as already rendered only while both are unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kvx::run {

struct FrameDigest {
  uint64_t frameBytes = 0;
  uint64_t frameLength = 0;
  uint64_t command = 0;
};

FrameDigest digestFrame(std::string_view frameBytes, std::string_view command);

// The record's path for `frame` of the batch file named `batchName`.
std::string recordPath(const std::string& animationFolder, const std::string& batchName, int frame);

// True when the frame's record exists and holds `digest`.
bool alreadyRendered(const std::string& path, const FrameDigest& digest);

// Writes the record; false with `error` set when it cannot be written.
bool recordRendered(const std::string& path, int frame, const FrameDigest& digest,
                    std::string& error);

}  // namespace kvx::run
