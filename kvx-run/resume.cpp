#include "kvx-run/resume.h"

#include <cstdio>

#include "kvx-run/scratch.h"
#include "text/folders.h"
#include "text/whole_file.h"

namespace kvx::run {
namespace {

// 64-bit FNV-1a.
uint64_t fnv1a(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string recordText(int frame, const FrameDigest& digest) {
  char text[160];
  std::snprintf(text, sizeof text, "frame %d\nframe-file %016llx %llu\ncommand %016llx\n", frame,
                static_cast<unsigned long long>(digest.frameBytes),
                static_cast<unsigned long long>(digest.frameLength),
                static_cast<unsigned long long>(digest.command));
  return text;
}

// The frame number from the record text's first line.
int recordFrame(const std::string& text) {
  int frame = 0;
  return std::sscanf(text.c_str(), "frame %d", &frame) == 1 ? frame : 0;
}

}  // namespace

FrameDigest digestFrame(std::string_view frameBytes, std::string_view command) {
  return {fnv1a(frameBytes), frameBytes.size(), fnv1a(command)};
}

std::string recordPath(const std::string& animationFolder, const std::string& batchName,
                       int frame) {
  return animationFolder + "/" + kStateFolder + "/done/" + batchName + "/" +
         std::to_string(frame);
}

bool alreadyRendered(const std::string& path, const FrameDigest& digest) {
  // Anything but a regular file (a FIFO put in its place) is no record.
  const WholeFile record = readWholeFile(path);
  if (!record.ok()) return false;
  const int frame = recordFrame(record.bytes);
  return frame != 0 && record.bytes == recordText(frame, digest);
}

bool recordRendered(const std::string& path, int frame, const FrameDigest& digest,
                    std::string& error) {
  const size_t slash = path.rfind('/');
  if (!makeFolders(path.substr(0, slash), error)) return false;
  return writeWholeFile(path, recordText(frame, digest), NewFile::replacing, error);
}

}  // namespace kvx::run
