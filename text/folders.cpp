#include "text/folders.h"

#include "text/host/host.h"

namespace kvx {
namespace {

bool failed(int number, const std::string& what, std::string& error) {
  if (number == 0) return false;
  error = what + ": " + host::errorText(number);
  return true;
}

}  // namespace

bool listFolder(const std::string& folder, std::vector<FolderEntry>& entries, std::string& error) {
  return !failed(host::listFolder(folder, entries), "cannot list " + folder, error);
}

bool makeFolder(const std::string& path, std::string& error) {
  return !failed(host::makeFolder(path), "cannot make " + path, error);
}

bool makeFolders(const std::string& path, std::string& error) {
  if (path.empty() || isOwnFolder(path) || host::entryType(path) == host::EntryType::directory) {
    return true;
  }
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash), error)) {
    return false;
  }
  const int number = host::makeFolder(path);
  // Made meanwhile by another process: as good.
  if (number != 0 && host::entryType(path) == host::EntryType::directory) return true;
  return !failed(number, "cannot make " + path, error);
}

bool makeUniqueFolder(const std::string& parent, const std::string& prefix, std::string& path,
                      std::string& error) {
  path = parent + "/" + prefix + "XXXXXX";
  return !failed(host::makeUniqueFolder(path), "cannot make a scratch folder in " + parent, error);
}

bool isOwnFolder(const std::string& path) { return host::isOwnFolder(path); }

OwnKind ownKind(const std::string& path) { return static_cast<OwnKind>(host::ownKind(path)); }

bool makeLink(const std::string& target, const std::string& path, LinkExisting existing,
              std::string& error) {
  if (existing == LinkExisting::replace) (void)host::removeEntry(path);
  const int number = host::makeLink(target, path);
  if (number != 0 && existing == LinkExisting::keep && host::entryExists(path)) return true;
  return !failed(number, "cannot make " + path, error);
}

bool makeHardLink(const std::string& target, const std::string& path, std::string& error) {
  return !failed(host::makeHardLink(target, path), "cannot make " + path, error);
}

bool touchFile(const std::string& path, std::string& error) {
  return !failed(host::touchNow(path), "cannot renew " + path, error);
}

void removeEntry(const std::string& path) { (void)host::removeEntry(path); }

bool renameEntry(const std::string& from, const std::string& to, std::string& reason) {
  const int number = host::renameEntry(from, to);
  if (number != 0) reason = host::errorText(number);
  return number == 0;
}

bool openOutput(const std::string& path, int& handle, std::string& reason) {
  std::string made = path;
  (void)host::removeEntry(made);
  const int number = host::createNew(made, false, handle);
  if (number != 0) reason = host::errorText(number);
  return number == 0;
}

void closeOutput(int handle) { (void)host::closeFile(handle); }

void removeTree(const std::string& path) {
  if (!path.empty()) host::removeTree(path);
}

bool writeWholeFile(const std::string& path, std::string_view bytes, NewFile how,
                    std::string& error) {
  std::string made = how == NewFile::exclusive ? path : path + ".XXXXXX";
  host::Handle handle = host::kNoHandle;
  if (failed(host::createNew(made, how == NewFile::replacing, handle), "cannot make " + made,
             error)) {
    return false;
  }
  int number = host::writeBytes(handle, bytes);
  if (number == 0 && how == NewFile::replacing) number = host::flushToDisk(handle);
  const int closed = host::closeFile(handle);
  if (number == 0) number = closed;
  if (number == 0 && how == NewFile::replacing) number = host::renameEntry(made, path);
  if (number != 0) (void)host::removeEntry(made);
  return !failed(number, "cannot write " + path, error);
}

bool moveWhole(const std::string& from, const std::string& to, const std::string& temporary,
               std::string& reason) {
  int number = host::renameEntry(from, to);
  if (number == 0) return true;
  if (!host::crossDevice(number) || host::isOwnFolder(from)) {
    reason = host::errorText(number);
    return false;
  }
  std::string made = temporary + "/move-XXXXXX";
  host::Handle handle = host::kNoHandle;
  number = host::createNew(made, true, handle);
  if (number == 0) {
    number = host::copyInto(from, handle);
    const int closed = host::closeFile(handle);
    if (number == 0) number = closed;
    if (number == 0) number = host::renameEntry(made, to);
    if (number != 0) (void)host::removeEntry(made);
  }
  if (number != 0) {
    reason = host::errorText(number);
    return false;
  }
  (void)host::removeEntry(from);
  return true;
}

FolderWatch::~FolderWatch() {
  if (handle_ >= 0) (void)host::closeFile(handle_);
}

bool FolderWatch::open() { return host::openWatch(handle_) == 0; }

int FolderWatch::watch(const std::string& folder, bool writes) {
  int id = -1;
  if (handle_ < 0 || host::watchFolder(handle_, folder, writes, id) != 0) return -1;
  return id;
}

void FolderWatch::changes(std::vector<FolderChange>& changes) {
  if (handle_ >= 0) host::readWatch(handle_, changes);
}

bool rewriteWholeFile(const std::string& path, std::string_view bytes, std::string& error) {
  const std::optional<host::FileIdentity> like = host::identityOf(path);
  if (!like) {
    error = "cannot read " + path;
    return false;
  }
  const size_t slash = path.find_last_of(host::kSeparator == '/' ? "/" : "/\\");
  const std::string folder =
      slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  std::string temporary;
  const Result<host::Handle> made = host::createTemporary(folder, &*like, temporary);
  if (!made.ok()) {
    error = "cannot make a file beside " + path + ": " + std::string(faultMessage(made.fault()));
    return false;
  }
  const Status written = host::writeAll(made.value(), bytes.data(), bytes.size());
  if (!written.ok()) {
    (void)host::closeHandle(made.value());
    host::removeFile(temporary);
    error = "cannot write " + path + ": " + std::string(faultMessage(written.fault()));
    return false;
  }
  const Status placed = host::placeTemporary(made.value(), temporary, path, host::InPlace::file);
  if (!placed.ok()) {
    error = "cannot write " + path + ": " + std::string(faultMessage(placed.fault()));
    return false;
  }
  return true;
}

}  // namespace kvx
