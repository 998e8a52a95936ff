#include "tests/support/fake_env.h"

namespace kvx::fake {
namespace {

std::string parentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

void FakeDisk::advanceSeconds(double seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock += static_cast<int64_t>(seconds * 1e9);
}

bool FakeDisk::exists(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  return names_.count(path) != 0 || folders_.count(path) != 0 || links_.count(path) != 0;
}

std::string FakeDisk::bytesOf(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto name = names_.find(path);
  return name == names_.end() ? std::string() : files_[name->second].bytes;
}

void FakeDisk::setModified(const std::string& path, int64_t modified) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto name = names_.find(path);
  if (name != names_.end()) files_[name->second].modified = modified;
}

void FakeDisk::addFolder(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    folders_.insert(path.substr(0, slash));
  }
  folders_.insert(path);
}

void FakeDisk::addLink(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  links_.insert(path);
}

std::set<std::string> FakeDisk::entriesOf(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::set<std::string> entries;
  const std::string prefix = folder + "/";
  auto add = [&](const std::string& path) {
    if (path.rfind(prefix, 0) == 0 && path.find('/', prefix.size()) == std::string::npos) {
      entries.insert(path.substr(prefix.size()));
    }
  };
  for (const auto& [path, file] : names_) add(path);
  for (const std::string& path : folders_) add(path);
  for (const std::string& path : links_) add(path);
  return entries;
}

FakeEnv::FakeEnv(FakeDisk& disk, std::string host, long process) : disk_(disk) {
  identity.host = std::move(host);
  identity.boot = "boot-" + identity.host;
  identity.process = process;
  identity.started = "1000";
  processes[process] = identity.started;
}

void FakeEnv::enter(const char* call, const std::string& path) {
  ++calls[call];
  if (before) before(call, path);
}

bool FakeEnv::parentIsFolder(const std::string& path) const {
  return disk_.folders_.count(parentOf(path)) != 0;
}

WholeFile FakeEnv::readFile(const std::string& path) {
  enter("read", path);
  std::lock_guard<std::mutex> lock(disk_.mutex_);
  WholeFile file;
  const auto name = disk_.names_.find(path);
  if (name == disk_.names_.end()) {
    file.fault = Fault::fileNotFound;
    file.notRegular = disk_.folders_.count(path) != 0;
    return file;
  }
  file.bytes = disk_.files_[name->second].bytes;
  return file;
}

WholeFile FakeEnv::readBlocks(const std::string& path,
                              const std::function<void(std::string_view)>& block) {
  WholeFile file = readFile(path);
  // Three bytes a block, so that a digest taken in pieces is checked.
  for (size_t at = 0; at < file.bytes.size(); at += 3) {
    block(std::string_view(file.bytes).substr(at, 3));
  }
  file.bytes.clear();
  return file;
}

bool FakeEnv::writeFile(const std::string& path, std::string_view bytes, NewFile how,
                        std::string& error) {
  enter("write", path);
  if (dead) return false;
  std::lock_guard<std::mutex> lock(disk_.mutex_);
  if (!parentIsFolder(path) || disk_.folders_.count(path) != 0 ||
      (how == NewFile::exclusive && disk_.names_.count(path) != 0)) {
    error = "cannot make " + path + ": File exists";
    return false;
  }
  const auto old = disk_.names_.find(path);
  if (old != disk_.names_.end() && --disk_.files_[old->second].links == 0) {
    disk_.files_.erase(old->second);
  }
  const uint64_t number = disk_.nextFile_++;
  disk_.files_[number] = {std::string(bytes), disk_.clock, 1};
  disk_.names_[path] = number;
  return true;
}

bool FakeEnv::hardLink(const std::string& from, const std::string& to, std::string& error) {
  enter("link", from);
  if (dead) return false;
  std::lock_guard<std::mutex> lock(disk_.mutex_);
  const auto name = disk_.names_.find(from);
  if (name == disk_.names_.end() || !parentIsFolder(to) || disk_.names_.count(to) != 0 ||
      disk_.folders_.count(to) != 0) {
    error = "cannot make " + to + ": File exists";
    return false;
  }
  disk_.names_[to] = name->second;
  ++disk_.files_[name->second].links;
  return true;
}

bool FakeEnv::rename(const std::string& from, const std::string& to, std::string& reason) {
  enter("rename", from);
  if (dead) return false;
  std::lock_guard<std::mutex> lock(disk_.mutex_);
  const auto name = disk_.names_.find(from);
  if (name == disk_.names_.end() || !parentIsFolder(to)) {
    reason = "No such file or directory";
    return false;
  }
  const uint64_t number = name->second;
  disk_.names_.erase(name);
  const auto old = disk_.names_.find(to);
  if (old != disk_.names_.end() && old->second != number &&
      --disk_.files_[old->second].links == 0) {
    disk_.files_.erase(old->second);
  }
  disk_.names_[to] = number;
  return true;
}

void FakeEnv::remove(const std::string& path) {
  enter("remove", path);
  if (dead) return;
  std::lock_guard<std::mutex> lock(disk_.mutex_);
  const auto name = disk_.names_.find(path);
  if (name == disk_.names_.end()) {
    disk_.links_.erase(path);
    return;
  }
  if (--disk_.files_[name->second].links == 0) disk_.files_.erase(name->second);
  disk_.names_.erase(name);
}

std::optional<FileLook> FakeEnv::look(const std::string& path) {
  enter("look", path);
  std::lock_guard<std::mutex> lock(disk_.mutex_);
  const auto name = disk_.names_.find(path);
  if (name == disk_.names_.end()) {
    if (disk_.folders_.count(path) != 0) return FileLook{false, 0, 0, 1, 0, 1};
    return std::nullopt;
  }
  const FakeDisk::File& file = disk_.files_[name->second];
  return FileLook{true, file.bytes.size(), file.modified, 1, name->second, file.links};
}

bool FakeEnv::touch(const std::string& path, std::string& error) {
  enter("touch", path);
  if (dead) return false;
  std::lock_guard<std::mutex> lock(disk_.mutex_);
  const auto name = disk_.names_.find(path);
  if (name == disk_.names_.end()) {
    error = "cannot renew " + path + ": No such file or directory";
    return false;
  }
  disk_.files_[name->second].modified = disk_.clock;
  return true;
}

bool FakeEnv::listFolder(const std::string& folder, std::vector<FolderEntry>& entries,
                         std::string& error) {
  enter("list", folder);
  if (!disk_.exists(folder)) {
    error = "cannot list " + folder + ": No such file or directory";
    return false;
  }
  for (const std::string& name : disk_.entriesOf(folder)) {
    std::lock_guard<std::mutex> lock(disk_.mutex_);
    entries.push_back({name, disk_.links_.count(folder + "/" + name) != 0});
  }
  return true;
}

bool FakeEnv::makeFolders(const std::string& path, std::string& error) {
  enter("makeFolders", path);
  if (dead) return false;
  {
    std::lock_guard<std::mutex> lock(disk_.mutex_);
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
      const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
      if (disk_.names_.count(part) != 0 || disk_.links_.count(part) != 0) {
        error = "cannot make " + path + ": Not a directory";
        return false;
      }
      if (slash == std::string::npos) break;
    }
  }
  disk_.addFolder(path);
  return true;
}

OwnKind FakeEnv::ownKind(const std::string& path) {
  enter("ownKind", path);
  std::lock_guard<std::mutex> lock(disk_.mutex_);
  if (disk_.links_.count(path) != 0) return OwnKind::link;
  if (disk_.folders_.count(path) != 0) return OwnKind::folder;
  return disk_.names_.count(path) != 0 ? OwnKind::other : OwnKind::missing;
}

int64_t FakeEnv::wallClock() {
  std::lock_guard<std::mutex> lock(disk_.mutex_);
  return disk_.clock + wallOffset;
}

int64_t FakeEnv::monotonic() {
  std::lock_guard<std::mutex> lock(disk_.mutex_);
  return disk_.clock;
}

void FakeEnv::pause(int milliseconds) {
  enter("pause", "");
  disk_.advanceSeconds(milliseconds / 1000.0);
}

run::ProcessIdentity FakeEnv::self() { return identity; }

std::string FakeEnv::processStarted(long process) {
  const auto found = processes.find(process);
  return found == processes.end() ? std::string() : found->second;
}

bool FakeEnv::startChild(const ChildSetup& setup, ChildId& child, std::string&) {
  enter("startChild", setup.program);
  started.push_back(setup);
  child = static_cast<ChildId>(started.size());
  return true;
}

std::optional<ChildEnd> FakeEnv::childEnded(ChildId child, Wait) {
  const auto found = ended.find(child);
  if (found == ended.end()) return std::nullopt;
  return found->second;
}

void FakeEnv::signalGroup(ChildId group, int signal) { ended[group] = ChildEnd{0, signal}; }

}  // namespace kvx::fake
