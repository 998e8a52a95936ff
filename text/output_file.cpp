#include "text/output_file.h"

#include <optional>

#include "text/host/host.h"
#include "text/host/posix_only.h"

namespace kvx {
namespace {

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind(host::kSeparator);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// Writes everything to an open handle and closes it; the first failure.
Status writeAndClose(host::Handle handle, std::string_view bytes, bool toDisk) {
  Status written = host::writeAll(handle, bytes.data(), bytes.size());
  if (written.ok() && toDisk) written = host::posix::flushToDisk(handle);
  const Status closed = host::closeHandle(handle);
  return written.ok() ? closed : written;
}

bool isStandardOutput(const std::optional<host::FileIdentity>& identity) {
  const std::optional<host::FileIdentity> output = host::identityOf(host::kStandardOutput);
  return identity && output && *identity == *output;
}

}  // namespace

Status writeOutputFile(const std::string& path, std::string_view bytes, OtherLinks links,
                       std::string_view old) {
  // A link's target is written; the link stays.
  std::string target = path;
  if (host::isSymbolicLink(path)) {
    target = host::followLinks(path);
    if (target.empty()) return Status(Fault::pathNotFound, "the link leads nowhere");
  }
  const std::optional<host::FileIdentity> identity = host::identityOf(target);
  if (isStandardOutput(identity)) return host::writeAll(host::kStandardOutput, bytes.data(), bytes.size());
  switch (host::entryType(target)) {
    case host::EntryType::directory:
      return Status(Fault::pathFileAccessError, "Is a directory");
    case host::EntryType::other: {
      Result<host::Handle> device = host::posix::openDeviceForWriting(target);
      if (!device.ok()) return device.status();
      return writeAndClose(device.value(), bytes, false);
    }
    case host::EntryType::file:
    case host::EntryType::missing:
      break;
  }
  const bool exists = identity && identity->regular;
  // Replacing it by a rename would get around a permission the user set.
  if (exists && !host::mayWrite(target)) return Status(Fault::pathFileAccessError, "Permission denied");
  if (exists && links == OtherLinks::inPlace && identity->links > 1) {
    // Every name shows the new bytes: the file itself is written, then cut.
    Result<host::Handle> opened = host::openInPlace(target);
    if (!opened.ok()) return opened.status();
    const host::Handle handle = opened.value();
    Status written = host::writeAll(handle, bytes.data(), bytes.size());
    if (written.ok()) written = host::truncateTo(handle, bytes.size());
    if (written.ok()) written = host::posix::flushToDisk(handle);
    // A write that failed half way: the old bytes go back, as far as they
    // will.
    if (!written.ok() && !old.empty() && host::seekTo(handle, 0).ok() &&
        host::writeAll(handle, old.data(), old.size()).ok()) {
      (void)host::truncateTo(handle, old.size());
    }
    const Status closed = host::closeHandle(handle);
    return written.ok() ? closed : written;
  }
  std::string temporary;
  Result<host::Handle> created =
      host::createTemporary(folderOf(target), exists ? &*identity : nullptr, temporary);
  if (!created.ok()) return created.status();
  if (exists) host::posix::takeOwnership(created.value(), target);
  Status placed = writeAndClose(created.value(), bytes, true);
  if (placed.ok()) placed = host::renameReplacing(temporary, target);
  if (!placed.ok()) host::removeFile(temporary);
  return placed;
}

}  // namespace kvx
