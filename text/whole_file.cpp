#include "text/whole_file.h"

#include <optional>

#include "text/host/host.h"

namespace kvx {

WholeFile readWholeFile(const std::string& path) {
  WholeFile file;
  const WholeFile read =
      readInBlocks(path, [&file](std::string_view bytes) { file.bytes.append(bytes); });
  if (!read.ok()) return read;
  return file;
}

WholeFile readInBlocks(const std::string& path,
                       const std::function<void(std::string_view)>& block) {
  WholeFile file;
  std::optional<host::FileIdentity> identity;
  const Result<host::Handle> opened = host::openExisting(path, identity);
  if (!opened.ok()) {
    file.fault = opened.fault();
    const host::EntryType type = host::entryType(path);
    file.notRegular = type == host::EntryType::directory || type == host::EntryType::other;
    return file;
  }
  char buffer[65536];
  for (;;) {
    const Result<size_t> got = host::readSome(opened.value(), buffer, sizeof buffer);
    if (!got.ok()) {
      file.fault = got.fault();
      break;
    }
    if (got.value() == 0) break;
    block(std::string_view(buffer, got.value()));
  }
  (void)host::closeHandle(opened.value());
  return file;
}

std::optional<FileLook> lookAtFile(const std::string& path) {
  const std::optional<host::FileIdentity> identity = host::identityOf(path);
  if (!identity) return std::nullopt;
  return FileLook{identity->regular, identity->size,  identity->modified,
                   identity->volume,  identity->index, identity->links};
}

bool isRegularFile(const std::string& path) {
  const std::optional<host::FileIdentity> identity = host::identityOf(path);
  return identity && identity->regular;
}

bool sameFile(const std::string& a, const std::string& b) {
  const std::optional<host::FileIdentity> first = host::identityOf(a);
  // Without an identity there is nothing to compare, so two missing files are not the same, even
  // under one name.
  if (!first) return false;
  const std::optional<host::FileIdentity> second = host::identityOf(b);
  return second && *first == *second;
}

bool sizeAndTime(const std::string& path, uint64_t& size, int64_t& modified) {
  const std::optional<host::FileIdentity> identity = host::identityOf(path);
  // On false, size and modified keep the caller's values.
  if (!identity || !identity->regular) return false;
  size = identity->size;
  modified = identity->modified;
  return true;
}

// Not the negation of isRegularFile: a missing path gives false here too.
bool isOtherThanFile(const std::string& path) {
  const host::EntryType type = host::entryType(path);
  return type == host::EntryType::directory || type == host::EntryType::other;
}

std::string currentFolder() { return host::currentDirectory(); }

Status enterFolder(const std::string& path) { return host::changeDirectory(path); }

}  // namespace kvx
