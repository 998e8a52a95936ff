/*
 * Finds the file that a program name stands for, first in the folders of a search path and then in
 * a bundled folder placed relative to the running program. findProgram and addBundledFolderToPath
 * share one walk over the path, which stops at the first folder its callback accepts. Adding the
 * bundled folder at the end of PATH gives it the same last place that findProgram gives it.
 */
#include "text/program_search.h"

#include <vector>

#include "text/bundled_folder.h"
#include "text/host/host.h"
#include "text/strings.h"

namespace kvx {
namespace {

std::string inFolder(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.empty() && path.back() != host::kSeparator && path.back() != '/') {
    path += host::kSeparator;
  }
  path += name;
  return path;
}

// The program `word` names in `folder`, or empty.
std::string programIn(const std::string& folder, std::string_view word) {
  // An exact spelling wins over a match that differs in case, and an earlier ending over a later
  // one.
  for (std::string_view ending : host::programEndings()) {
    std::string exact = inFolder(folder, std::string(word) + std::string(ending));
    if (host::isProgram(exact)) return exact;
  }
  // The host's own lookup has ignored case already.
  if constexpr (host::kNamesIgnoreCase) return {};
  std::vector<std::string> wanted;
  for (std::string_view ending : host::programEndings()) {
    wanted.push_back(upperCase(std::string(word) + std::string(ending)));
  }
  std::string match;
  for (const std::string& name : host::listDirectory(folder)) {
    // Of several matches the smallest name in byte order is kept, so the order of the listing does
    // not matter: for "tool", "TOOL" is taken before "Tool".
    if (!match.empty() && name >= match) continue;
    const std::string upper = upperCase(name);
    for (const std::string& w : wanted) {
      if (upper == w && host::isProgram(inFolder(folder, name))) {
        match = name;
        break;
      }
    }
  }
  return match.empty() ? std::string() : inFolder(folder, match);
}

// Calls `each` with every folder of a PATH value, "." for an empty entry,
// until it gives true.
template <typename Each>
bool eachFolder(std::string_view searchPath, Each each) {
  size_t from = 0;
  // The "<=" lets an empty entry at the very end count: with ':' as separator, "/bin:" gives
  // "/bin" and then ".", and an empty path gives "." once.
  while (from <= searchPath.size()) {
    size_t to = searchPath.find(host::kSearchPathSeparator, from);
    if (to == std::string_view::npos) to = searchPath.size();
    const std::string folder = to > from ? std::string(searchPath.substr(from, to - from)) : ".";
    if (each(folder)) return true;
    from = to + 1;
  }
  return false;
}

}  // namespace

std::string findProgram(std::string_view word, std::string_view searchPath) {
  if (word.empty()) return {};
  std::string found;
  eachFolder(searchPath, [&](const std::string& folder) {
    // Each folder is tried in full before the next, so a match in another case in an earlier
    // folder beats an exact one in a later folder.
    found = programIn(folder, word);
    return !found.empty();
  });
  if (found.empty()) {
    const std::string bundled = bundledFolder();
    if (!bundled.empty()) found = programIn(bundled, word);
  }
  return found;
}

std::string programSearchPath() {
  if (auto path = host::environment("PATH")) return *path;
  return host::kSearchPathSeparator == ':' ? "/usr/local/bin:/usr/bin:/bin" : "";
}

std::string bundledFolder() {
  std::string folder = host::programFolder();
  if (folder.empty()) return {};
  // "../" steps up a part of the program's folder, which the host gives
  // without links in it.
  std::string_view relative = kBundledFromProgramFolder;
  // With '/' as separator, "../x" from "/opt/kvx/bin" cuts the folder to "/opt/kvx" and leaves "x"
  // to be appended.
  while (relative.starts_with("../") && folder.size() > host::rootLength(folder)) {
    const size_t cut = folder.find_last_of(host::kSeparator == '/' ? "/" : "\\/");
    // The cut never goes into the root: with a root of length 1, "/bin" has its separator at 0 and
    // becomes "/", not an empty string.
    if (cut == std::string::npos || cut < host::rootLength(folder)) {
      folder.resize(host::rootLength(folder));
    } else {
      folder.resize(cut);
    }
    relative.remove_prefix(3);
  }
  std::string rest(relative);
  for (char& c : rest) {
    if (c == '/') c = host::kSeparator;
  }
  folder = inFolder(folder, rest);
  // A folder that does not exist gives an empty string, which both callers take as having no
  // bundled programs.
  return host::entryType(folder) == host::EntryType::directory ? folder : std::string();
}

void addBundledFolderToPath() {
  const std::string bundled = bundledFolder();
  if (bundled.empty()) return;
  const std::string path = programSearchPath();
  if (eachFolder(path,
                 [&](const std::string& folder) { return host::samePath(folder, bundled); })) {
    return;
  }
  (void)host::setEnvironment("PATH", path + host::kSearchPathSeparator + bundled);
}

}  // namespace kvx
