#include "kvx-run/scratch.h"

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

// The folder's entries, kvx-run's own state folder left out at the top.
bool listFolder(const std::string& folder, bool top, std::vector<std::string>& names,
                std::string& error) {
  std::error_code failed;
  for (fs::directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed)) {
    std::string name = it->path().filename().string();
    if (top && name == kStateFolder) continue;
    names.push_back(std::move(name));
  }
  if (failed) error = "cannot list " + folder + ": " + failed.message();
  return !failed;
}

// Mirrors the animation folder's `level.relative` into the scratch folder's
// one; `up` leads from there back to the animation folder.
bool mirrorLevel(const std::string& animationFolder, const Scratch& scratch, const std::string& up,
                 const std::set<std::string>& leaveOut, Scratch::Level& level,
                 std::string& error) {
  std::vector<std::string> names;
  if (!listFolder(animationFolder + "/" + level.relative, level.relative.empty(), names, error)) {
    return false;
  }
  const std::set<std::string> present(names.begin(), names.end());
  for (const std::string& name : names) {
    if (leaveOut.count(level.relative + name)) continue;
    const std::string target = up + level.relative + name;
    for (const std::string& alias : {name, upperCase(name)}) {
      if (level.links.count(alias) || (alias != name && present.count(alias))) continue;
      const std::string link = scratch.path + "/" + level.relative + alias;
      if (::symlink(target.c_str(), link.c_str()) != 0) {
        error = systemError("cannot make " + link);
        return false;
      }
      level.links[alias] = name;
      level.targets[alias] = target;
    }
  }
  return true;
}

// Takes the links that stand for `entry` (ignoring case) out of the level.
void unlinkEntry(const Scratch& scratch, Scratch::Level& level, const std::string& entry) {
  const std::string wanted = upperCase(entry);
  for (auto it = level.links.begin(); it != level.links.end();) {
    if (upperCase(it->second) == wanted || upperCase(it->first) == wanted) {
      ::unlink((scratch.path + "/" + level.relative + it->first).c_str());
      level.targets.erase(it->first);
      it = level.links.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

bool makeScratch(const std::string& animationFolder, int frame,
                 const std::string& variableRelative, const std::set<std::string>& leaveOut,
                 Scratch& scratch, std::string& error) {
  const std::string root = animationFolder + "/" + kStateFolder + "/scratch";
  std::error_code failed;
  fs::create_directories(root, failed);
  if (failed) {
    error = "cannot make " + root + ": " + failed.message();
    return false;
  }
  std::string pattern = root + "/frame" + std::to_string(frame) + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = systemError("cannot make a scratch folder in " + root);
    return false;
  }
  scratch = Scratch{};
  scratch.path = pattern;

  // The scratch folder lies three folders below the animation folder.
  std::string up = "../../../";
  std::string relative;
  size_t from = 0;
  while (true) {
    Scratch::Level level;
    level.relative = relative;
    if (!mirrorLevel(animationFolder, scratch, up, leaveOut, level, error)) return false;
    const size_t slash = variableRelative.find('/', from);
    const std::string part = variableRelative.substr(from, slash - from);
    unlinkEntry(scratch, level, part);
    const std::string made = scratch.path + "/" + relative + part;
    if (slash == std::string::npos) {
      // The variable file, reachable under its own, upper-case and
      // lower-case names.
      const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) {
        error = systemError("cannot make " + made);
        return false;
      }
      ::close(fd);
      level.own.insert(part);
      for (const std::string& alias : {upperCase(part), lowerCase(part)}) {
        if (level.own.count(alias)) continue;
        if (::symlink(part.c_str(), (scratch.path + "/" + relative + alias).c_str()) == 0) {
          level.own.insert(alias);
        }
      }
      scratch.variableFile = made;
      scratch.levels.push_back(std::move(level));
      return true;
    }
    if (::mkdir(made.c_str(), 0755) != 0) {
      error = systemError("cannot make " + made);
      return false;
    }
    level.own.insert(part);
    const std::string upper = upperCase(part);
    if (upper != part && ::symlink(part.c_str(), (scratch.path + "/" + relative + upper).c_str()) == 0) {
      level.own.insert(upper);
    }
    scratch.levels.push_back(std::move(level));
    relative += part + "/";
    up += "../";
    from = slash + 1;
  }
}

std::vector<Output> outputs(const Scratch& scratch) {
  std::vector<Output> found;
  for (const Scratch::Level& level : scratch.levels) {
    std::vector<std::string> names;
    std::string ignored;
    listFolder(scratch.path + "/" + level.relative, false, names, ignored);
    for (const std::string& name : names) {
      if (level.own.count(name)) continue;
      const auto link = level.links.find(name);
      if (link == level.links.end()) {
        found.push_back({level.relative + name, level.relative + name});
        continue;
      }
      // A link still as it was made is no output; a file put in its place
      // replaces the entry that the link stood for.
      const std::string path = scratch.path + "/" + level.relative + name;
      std::error_code failed;
      if (fs::is_symlink(fs::symlink_status(path, failed))) {
        const fs::path text = fs::read_symlink(path, failed);
        if (!failed && text.string() == level.targets.at(name)) continue;
      }
      found.push_back({level.relative + name, level.relative + link->second});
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
