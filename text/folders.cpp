#include "text/folders.h"

#include <optional>

#include "text/host/host.h"
#include "text/host/posix_only.h"

namespace kvx {

Status listFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  return host::posix::listFolder(folder, entries).during("cannot list " + folder);
}

Status makeFolder(const std::string& path) {
  return host::posix::makeFolder(path).during("cannot make " + path);
}

Status makeFolders(const std::string& path) {
  if (path.empty() || isOwnFolder(path) || host::entryType(path) == host::EntryType::directory) {
    return Status::success();
  }
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (Status above = makeFolders(path.substr(0, slash)); !above.ok()) return above;
  }
  Status made = host::posix::makeFolder(path);
  // Made meanwhile by another process: as good.
  if (!made.ok() && host::entryType(path) == host::EntryType::directory) return Status::success();
  return made.during("cannot make " + path);
}

Status makeUniqueFolder(const std::string& parent, const std::string& prefix, std::string& path) {
  path = parent + "/" + prefix + "XXXXXX";
  return host::posix::makeUniqueFolder(path).during("cannot make a scratch folder in " + parent);
}

bool isOwnFolder(const std::string& path) { return host::posix::isOwnFolder(path); }

OwnKind ownKind(const std::string& path) { return host::posix::ownKind(path); }

Status makeLink(const std::string& target, const std::string& path, LinkExisting existing) {
  if (existing == LinkExisting::replace) (void)host::posix::removeEntry(path);
  Status made = host::posix::makeLink(target, path);
  if (!made.ok() && existing == LinkExisting::keep && host::entryExists(path)) {
    return Status::success();
  }
  return made.during("cannot make " + path);
}

Status makeHardLink(const std::string& target, const std::string& path) {
  return host::posix::makeHardLink(target, path).during("cannot make " + path);
}

Status touchFile(const std::string& path) {
  return host::posix::touchNow(path).during("cannot renew " + path);
}

Status holdLockOn(const std::string& path) {
  std::optional<host::FileIdentity> identity;
  const Result<host::Handle> opened = host::openExisting(path, identity);
  if (!opened.ok()) return Status(opened.fault());
  const Status locked = host::lockExclusive(opened.value());
  if (!locked.ok()) (void)host::closeHandle(opened.value());
  return locked;  // the handle stays open while the process lives
}

bool lockedByOthers(const std::string& path) {
  std::optional<host::FileIdentity> identity;
  const Result<host::Handle> opened = host::openExisting(path, identity);
  if (!opened.ok()) return false;
  const bool held = !host::lockExclusive(opened.value()).ok();
  (void)host::closeHandle(opened.value());
  return held;
}

void removeEntry(const std::string& path) { (void)host::posix::removeEntry(path); }

Status renameEntry(const std::string& from, const std::string& to) {
  return host::posix::renameEntry(from, to).during("cannot rename " + from + " to " + to);
}

Result<int> openOutput(const std::string& path) {
  (void)host::posix::removeEntry(path);
  Result<host::Handle> made = host::posix::createNew(path);
  if (!made.ok()) return made.status().during("cannot make " + path);
  return made.value();
}

void closeOutput(int handle) { (void)host::closeHandle(handle); }

Result<int> openLog(const std::string& path, LogStart start) {
  if (start == LogStart::adding) return host::posix::openAppending(path);
  return host::createOrReplace(path);
}

Status writeToFile(int handle, std::string_view bytes) {
  return host::writeAll(handle, bytes.data(), bytes.size());
}

Status closeFile(int handle) { return host::closeHandle(handle); }

void removeTree(const std::string& path) {
  if (!path.empty()) host::posix::removeTree(path);
}

Status writeWholeFile(const std::string& path, std::string_view bytes, NewFile how) {
  std::string made = how == NewFile::exclusive ? path : path + ".XXXXXX";
  const Result<host::Handle> opened =
      how == NewFile::exclusive ? host::posix::createNew(made) : host::posix::createNewUnique(made);
  if (!opened.ok()) return opened.status().during("cannot make " + made);
  const host::Handle handle = opened.value();
  Status written = host::writeAll(handle, bytes.data(), bytes.size());
  if (written.ok() && how == NewFile::replacing) written = host::posix::flushToDisk(handle);
  Status closed = host::closeHandle(handle);
  if (written.ok()) written = std::move(closed);
  if (written.ok() && how == NewFile::replacing) written = host::posix::renameEntry(made, path);
  if (!written.ok()) (void)host::posix::removeEntry(made);
  return written.during("cannot write " + path);
}

namespace {

// Copies the file at `from` into `handle`, a new file made at `made`,
// closes it and renames it to `to`; on failure the new file goes.
Status copyAndPlace(const std::string& from, host::Handle handle, const std::string& made,
                    const std::string& to) {
  Status copied = host::posix::copyInto(from, handle);
  Status closed = host::closeHandle(handle);
  if (copied.ok()) copied = std::move(closed);
  if (copied.ok()) copied = host::posix::renameEntry(made, to);
  if (!copied.ok()) (void)host::posix::removeEntry(made);
  return copied;
}

}  // namespace

Status moveWhole(const std::string& from, const std::string& to, const std::string& temporary) {
  const std::string step = "cannot move " + from + " to " + to;
  Status moved = host::posix::renameEntry(from, to);
  if (moved.ok()) return moved;
  if (moved.fault() != Fault::renameAcrossDisks || host::posix::isOwnFolder(from)) {
    return moved.during(step);
  }
  std::string made = temporary + "/move-XXXXXX";
  const Result<host::Handle> opened = host::posix::createNewUnique(made);
  if (!opened.ok()) return opened.status().during(step);
  moved = copyAndPlace(from, opened.value(), made, to);
  if (!moved.ok()) return moved.during(step);
  (void)host::posix::removeEntry(from);
  return Status::success();
}

Status cloneFile(const std::string& from, const std::string& to) {
  const std::string step = "cannot copy " + from + " to " + to;
  const std::optional<host::FileIdentity> like = host::identityOf(from);
  if (!like || !like->regular) return Status(Fault::pathFileAccessError).during(step);
  const size_t slash = to.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : to.substr(0, slash);
  std::string temporary;
  const Result<host::Handle> made = host::createTemporary(folder, &*like, temporary);
  if (!made.ok()) return made.status().during(step);
  return copyAndPlace(from, made.value(), temporary, to).during(step);
}

FolderWatch::~FolderWatch() {
  if (handle_ >= 0) (void)host::closeHandle(handle_);
}

bool FolderWatch::open() {
  const Result<host::Handle> opened = host::posix::openWatch();
  if (opened.ok()) handle_ = opened.value();
  return opened.ok();
}

int FolderWatch::watch(const std::string& folder, Watched what) {
  if (handle_ < 0) return -1;
  const Result<int> id = host::posix::watchFolder(handle_, folder, what);
  return id.ok() ? id.value() : -1;
}

void FolderWatch::changes(std::vector<FolderChange>& changes) {
  if (handle_ >= 0) host::posix::readWatch(handle_, changes);
}

Status rewriteWholeFile(const std::string& path, std::string_view bytes) {
  const std::optional<host::FileIdentity> like = host::identityOf(path);
  if (!like) return Status(Fault::fileNotFound, "").during("cannot read " + path);
  const size_t slash = path.find_last_of(host::kSeparator == '/' ? "/" : "/\\");
  const std::string folder =
      slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  std::string temporary;
  const Result<host::Handle> made = host::createTemporary(folder, &*like, temporary);
  if (!made.ok()) {
    return Status(made.fault()).during("cannot make a file beside " + path);
  }
  const Status written = host::writeAll(made.value(), bytes.data(), bytes.size());
  if (!written.ok()) {
    (void)host::closeHandle(made.value());
    host::removeFile(temporary);
    return Status(written.fault()).during("cannot write " + path);
  }
  const Status placed = host::placeTemporary(made.value(), temporary, path, host::InPlace::file);
  if (!placed.ok()) return Status(placed.fault()).during("cannot write " + path);
  return Status::success();
}

}  // namespace kvx
