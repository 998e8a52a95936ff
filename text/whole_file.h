// Reading a small input whole: a batch file, a frame file, a resume record;
// and the folder that such names start from.
//
// The open never waits and only a regular file is read, so that a FIFO or a
// device put in an input's place (a FIFO named like a frame file, /dev/zero
// as the batch file) is refused at once instead of hanging the program or
// reading without end.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "text/fault.h"

namespace kvx {

struct WholeFile {
  std::string bytes;
  Fault fault = Fault::none;  // why it could not be read
  bool notRegular = false;    // it is there, but a folder, a FIFO or a device
  bool ok() const { return fault == Fault::none; }
};

// The bytes of the regular file at the host path `path`.
WholeFile readWholeFile(const std::string& path);

// Whether `path` is a regular file (following symbolic links), and whether
// it is something else that is there (a folder, a FIFO, a device), which a
// program must not open as a file to write.
bool isRegularFile(const std::string& path);
bool isOtherThanFile(const std::string& path);

// Hands the regular file's bytes to `block` 64 KiB at a time, so that a
// file of any size costs one buffer; the fault (and `notRegular`) as
// readWholeFile gives them, `bytes` left empty.
WholeFile readInBlocks(const std::string& path,
                       const std::function<void(std::string_view)>& block);

// What one look at a file tells (following symbolic links): its kind,
// size, modification time in nanoseconds, identity and hard links.
struct FileLook {
  bool regular = false;
  uint64_t size = 0;
  int64_t modified = 0;
  uint64_t volume = 0;
  uint64_t index = 0;
  uint64_t links = 0;
};
std::optional<FileLook> lookAtFile(const std::string& path);

// A regular file's size and modification time in nanoseconds, which a
// write changes; false when `path` is no regular file.
bool sizeAndTime(const std::string& path, uint64_t& size, int64_t& modified);

// Whether the host paths `a` and `b` reach one existing file, by its
// identity (links and other spellings of its folders followed).
bool sameFile(const std::string& a, const std::string& b);

// The current folder as the host spells it.
std::string currentFolder();

// Makes the host folder `path` the current folder (kvx-run -C); "Path not
// found" when it cannot be entered.
Status enterFolder(const std::string& path);

}  // namespace kvx
