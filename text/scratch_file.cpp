/*
 * Keeps a growing run of bytes on disk that can be read back at any offset. Appends and reads
 * share one handle and so one position; place_ remembers it, and a seek happens only when it
 * differs from the wanted offset. A successful create must come first, and size_ alone decides
 * which bytes count.
 */
#include "text/scratch_file.h"

#include "text/host/host.h"

namespace kvx {

Status ScratchFile::create(const std::string& folder) {
  close();
  Result<host::Handle> created = host::createScratch(folder, temporaryPath_);
  if (!created.ok()) return created.fault();
  handle_ = created.value();
  size_ = 0;
  place_ = 0;
  return Status::success();
}

bool ScratchFile::isOpen() const { return handle_ != host::kNoHandle; }

Status ScratchFile::append(std::string_view bytes) {
  if (!isOpen()) return Fault::badFileNameOrNumber;
  if (bytes.empty()) return Status::success();
  if (place_ != size_) {
    const Status moved = host::seekTo(handle_, size_);
    if (!moved.ok()) return moved;
  }
  // Unknown until the write completes: a failure part way leaves this value, so the next call
  // seeks first, and size_ still excludes the partial bytes.
  place_ = UINT64_MAX;
  const Status written = host::writeAll(handle_, bytes.data(), bytes.size());
  if (!written.ok()) return written;
  size_ += bytes.size();
  place_ = size_;
  return Status::success();
}

Status ScratchFile::read(uint64_t offset, char* into, size_t count) {
  if (!isOpen() || offset + count > size_) return Fault::inputPastEndOfFile;
  if (place_ != offset) {
    const Status moved = host::seekTo(handle_, offset);
    if (!moved.ok()) return moved;
  }
  place_ = UINT64_MAX;
  while (count > 0) {
    Result<size_t> got = host::readSome(handle_, into, count);
    if (!got.ok()) return got.fault();
    if (got.value() == 0) return Fault::inputPastEndOfFile;
    into += got.value();
    count -= got.value();
    offset += got.value();
  }
  place_ = offset;
  return Status::success();
}

void ScratchFile::cut(uint64_t size) {
  // The file on disk keeps its length: after cut(40) with 100 bytes held and the handle at 100,
  // the next append seeks to 40 and overwrites.
  if (size < size_) size_ = size;
}

void ScratchFile::close() {
  if (!isOpen()) return;
  (void)host::closeHandle(handle_);
  handle_ = host::kNoHandle;
  host::removeFile(temporaryPath_);
  temporaryPath_.clear();
  size_ = 0;
}

}  // namespace kvx
