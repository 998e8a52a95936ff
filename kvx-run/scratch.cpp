#include "kvx-run/scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "text/strings.h"

namespace kvx::run {
namespace {

namespace fs = std::filesystem;

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// One entry of a folder listing, with its type as the listing tells it.
struct Entry {
  std::string name;
  bool link = false;
};

// The folder's entries ("." and ".." and, at the top, kvx-run's own state
// folder left out), read with readdir: a listing of thousands of entries is
// made for every frame.
bool listEntries(const std::string& folder, bool top, std::vector<Entry>& entries,
                 std::string& error) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    error = systemError("cannot list " + folder);
    return false;
  }
  while (const dirent* e = ::readdir(dir)) {
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (top && std::strcmp(name, kStateFolder) == 0) continue;
    bool link = e->d_type == DT_LNK;
    if (e->d_type == DT_UNKNOWN) {
      struct stat info;
      link = ::lstat((folder + "/" + name).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    }
    entries.push_back({name, link});
  }
  ::closedir(dir);
  return true;
}

bool listFolder(const std::string& folder, bool top, std::vector<std::string>& names,
                std::string& error) {
  std::vector<Entry> entries;
  if (!listEntries(folder, top, entries, error)) return false;
  for (Entry& e : entries) names.push_back(std::move(e.name));
  return true;
}

// Makes the level's links what the animation folder's entries ask for:
// each entry under its name and its upper-case name, but for the entries
// in `leaveOut` and those that kvx-run's own names (the variable file and
// its folders) stand in for. Only links that are missing or wrong change.
bool syncLevel(const std::string& animationFolder, const Scratch& scratch,
               const std::set<std::string>& leaveOut, Scratch::Level& level, std::string& error) {
  std::vector<std::string> names;
  if (!listFolder(animationFolder + "/" + level.relative, level.relative.empty(), names, error)) {
    return false;
  }
  std::set<std::string> inScratch;
  if (!level.links.empty()) {
    std::vector<std::string> made;
    if (!listFolder(scratch.path + "/" + level.relative, false, made, error)) return false;
    inScratch.insert(made.begin(), made.end());
  }
  std::set<std::string> ownUpper;
  for (const std::string& name : level.own) ownUpper.insert(upperCase(name));
  const std::set<std::string> present(names.begin(), names.end());
  std::map<std::string, std::string> wanted;
  for (const std::string& name : names) {
    const std::string upper = upperCase(name);
    if (leaveOut.count(level.relative + name) || ownUpper.count(upper)) continue;
    for (const std::string& alias : {name, upper}) {
      if (wanted.count(alias) || (alias != name && present.count(alias))) continue;
      wanted[alias] = name;
    }
  }
  const std::string folder = scratch.path + "/" + level.relative;
  for (auto it = level.links.begin(); it != level.links.end();) {
    const auto want = wanted.find(it->first);
    if (want == wanted.end() || want->second != it->second) {
      ::unlink((folder + it->first).c_str());
      it = level.links.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& [alias, name] : wanted) {
    const auto link = level.links.find(alias);
    if (link != level.links.end() && inScratch.count(alias)) continue;
    const std::string target = level.up + level.relative + name;
    const std::string path = folder + alias;
    if (::symlink(target.c_str(), path.c_str()) != 0) {
      error = systemError("cannot make " + path);
      return false;
    }
    level.links[alias] = name;
  }
  return true;
}

// Writes the variable file afresh (never through what the command may have
// put in its place) with its upper- and lower-case names beside it.
bool writeVariableFile(const Scratch& scratch, const std::string& bytes, std::string& error) {
  const std::string& path = scratch.variableFile;
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = systemError("cannot make " + path);
    return false;
  }
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    at += static_cast<size_t>(put);
  }
  if (::close(fd) != 0 || at != bytes.size()) {
    error = systemError("cannot write " + path);
    return false;
  }
  const Scratch::Level& level = scratch.levels.back();
  const size_t slash = scratch.variableRelative.rfind('/');
  const std::string name = scratch.variableRelative.substr(slash == std::string::npos ? 0 : slash + 1);
  for (const std::string& alias : level.own) {
    if (alias == name) continue;
    const std::string aliasPath = scratch.path + "/" + level.relative + alias;
    ::unlink(aliasPath.c_str());
    if (::symlink(name.c_str(), aliasPath.c_str()) != 0) {
      error = systemError("cannot make " + aliasPath);
      return false;
    }
  }
  return true;
}

}  // namespace

bool makeScratch(const std::string& animationFolder, const std::string& variableRelative,
                 const std::string& variableBytes, const std::set<std::string>& leaveOut,
                 Scratch& scratch, std::string& error) {
  const std::string root = animationFolder + "/" + kStateFolder + "/scratch";
  std::error_code failed;
  fs::create_directories(root, failed);
  if (failed) {
    error = "cannot make " + root + ": " + failed.message();
    return false;
  }
  std::string pattern = root + "/job-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = systemError("cannot make a scratch folder in " + root);
    return false;
  }
  scratch = Scratch{};
  scratch.path = pattern;
  scratch.variableRelative = variableRelative;
  scratch.variableFile = pattern + "/" + variableRelative;

  // The scratch folder lies three folders below the animation folder; each
  // folder on the variable file's way is a real folder with the links of
  // its own entries, reachable under its upper-case name too.
  std::string up = "../../../";
  std::string relative;
  size_t from = 0;
  while (true) {
    const size_t slash = variableRelative.find('/', from);
    const bool last = slash == std::string::npos;
    const std::string part = variableRelative.substr(from, slash - from);
    Scratch::Level level;
    level.relative = relative;
    level.up = up;
    level.own = {part, upperCase(part)};
    if (last) level.own.insert(lowerCase(part));
    if (!syncLevel(animationFolder, scratch, leaveOut, level, error)) return false;
    scratch.levels.push_back(level);
    if (last) return writeVariableFile(scratch, variableBytes, error);
    const std::string made = scratch.path + "/" + relative + part;
    if (::mkdir(made.c_str(), 0755) != 0) {
      error = systemError("cannot make " + made);
      return false;
    }
    if (upperCase(part) != part) {
      // An entry of that name already there (the animation folder's own
      // upper-case entry) is left as it is.
      const std::string alias = scratch.path + "/" + relative + upperCase(part);
      if (::symlink(part.c_str(), alias.c_str()) != 0 && errno != EEXIST) {
        error = systemError("cannot make " + alias);
        return false;
      }
    }
    relative += part + "/";
    up += "../";
    from = slash + 1;
  }
}

bool refreshScratch(const std::string& animationFolder, const std::string& variableBytes,
                    const std::set<std::string>& leaveOut, Scratch& scratch, std::string& error) {
  for (size_t i = 1; i < scratch.levels.size(); ++i) {
    struct stat info;
    const std::string folder = scratch.path + "/" + scratch.levels[i].relative;
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      error = folder + " is gone";
      return false;
    }
  }
  for (Scratch::Level& level : scratch.levels) {
    if (!syncLevel(animationFolder, scratch, leaveOut, level, error)) return false;
  }
  return writeVariableFile(scratch, variableBytes, error);
}

std::vector<Output> outputs(const Scratch& scratch) {
  std::vector<Output> found;
  for (const Scratch::Level& level : scratch.levels) {
    std::vector<Entry> entries;
    std::string ignored;
    listEntries(scratch.path + "/" + level.relative, false, entries, ignored);
    for (const Entry& e : entries) {
      if (level.own.count(e.name)) continue;
      const auto link = level.links.find(e.name);
      if (link == level.links.end()) {
        found.push_back({level.relative + e.name, level.relative + e.name});
      } else if (!e.link) {
        // A file put in place of a link replaces the entry it stood for.
        found.push_back({level.relative + e.name, level.relative + link->second});
      }
    }
  }
  return found;
}

void removeScratch(const Scratch& scratch) {
  if (scratch.path.empty()) return;
  std::error_code ignored;
  fs::remove_all(scratch.path, ignored);
}

}  // namespace kvx::run
