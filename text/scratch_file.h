// A scratch file: bytes that do not fit in memory, kept on the disk of a
// folder the run writes (a frame file's), for as long as the owner needs
// them. It is written without a name where the host allows it, and under
// a temporary name of the program's own (removed when it is closed)
// otherwise, so a run killed outright may leave one such file only where
// it may also leave a temporary frame file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/fault.h"

namespace kvx {

class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile() { close(); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Creates an empty scratch file in `folder` (empty: the working folder).
  Status create(const std::string& folder);
  bool isOpen() const;
  // The bytes it holds: [0, size()).
  uint64_t size() const { return size_; }
  // Appends `bytes` at size().
  Status append(std::string_view bytes);
  // Reads bytes [offset, offset + count), all of them, into `into`.
  Status read(uint64_t offset, char* into, size_t count);
  // Drops every byte from `size` on; later appends go there.
  void cut(uint64_t size);
  // Removes the file.
  void close();

 private:
  int handle_ = -1;
  std::string temporaryPath_;
  uint64_t size_ = 0;
  uint64_t place_ = UINT64_MAX;  // where the handle's next read or write goes
};

}  // namespace kvx
