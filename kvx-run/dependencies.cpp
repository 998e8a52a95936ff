#include "kvx-run/dependencies.h"

#include <algorithm>

#include "kvx-run/digest.h"
#include "kvx-run/scratch.h"
#include "text/strings.h"

namespace kvx::run {

bool Dependencies::begin(const std::string& animationFolder, const std::vector<std::string>& given,
                         std::string& error) {
  folder_ = animationFolder;
  std::vector<FolderEntry> entries;
  std::string ignored;
  if (env_.listFolder(animationFolder, entries, ignored)) {
    for (const FolderEntry& e : entries) {
      if (e.name == kStateFolder) continue;
      // The exact name wins over another spelling of it.
      const std::string upper = upperCase(e.name);
      auto [at, added] = entries_.emplace(upper, e.name);
      if (!added && e.name == upper) at->second = e.name;
    }
  }
  for (const std::string& name : given) {
    Digest digest;
    const WholeFile read = env_.readBlocks(name.front() == '/' ? name : folder_ + "/" + name,
                                           [&digest](std::string_view bytes) { digest.add(bytes); });
    if (!read.ok()) {
      error = "--depends " + name + ": cannot read it" +
              (read.notRegular ? ": not a regular file" : "");
      return false;
    }
    given_.push_back({name, digest.value(), false});
  }
  return true;
}

bool Dependencies::digestOf(const std::string& name, Dependency& dependency) {
  const auto known = digests_.find(name);
  if (known != digests_.end()) {
    dependency = known->second;
    return true;
  }
  dependency = {name, 0, true, 0, 0};
  const std::string path = folder_ + "/" + name;
  const std::optional<FileLook> stamp = env_.look(path);
  if (!stamp || !stamp->regular) return false;
  dependency.size = stamp->size;
  dependency.modified = stamp->modified;
  Digest digest;
  if (!env_.readBlocks(path, [&digest](std::string_view bytes) { digest.add(bytes); }).ok()) {
    return false;
  }
  dependency.digest = digest.value();
  digests_[name] = dependency;
  return true;
}

std::vector<Dependency> Dependencies::of(std::string_view command,
                                         const std::vector<std::string>& leaveOut) {
  std::vector<Dependency> found = given_;
  std::string_view rest = trimBlanks(command);
  bool programWord = true;
  while (!rest.empty()) {
    const size_t blank = rest.find(' ');
    std::string_view word = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view{} : trimLeft(rest.substr(blank));
    if (programWord) {
      programWord = false;
      continue;
    }
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"') {
      word = word.substr(1, word.size() - 2);
    }
    std::vector<std::string_view> candidates = {word};
    if (word.size() > 2 && (word[0] == '+' || word[0] == '-') && isAsciiLetter(word[1])) {
      candidates.push_back(word.substr(2));
    }
    for (std::string_view candidate : candidates) {
      const auto entry = entries_.find(upperCase(candidate));
      if (entry == entries_.end()) continue;
      const std::string& name = entry->second;
      bool left = false;
      for (const std::string& out : leaveOut) left = left || upperCase(out) == entry->first;
      for (const Dependency& d : found) left = left || d.name == name;
      Dependency dependency;
      if (!left && digestOf(name, dependency)) found.push_back(dependency);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace kvx::run
