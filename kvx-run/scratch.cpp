#include "kvx-run/scratch.h"

#include "text/folders.h"
#include "text/strings.h"

namespace kvx::run {
namespace {

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Which folder is listed: the animation folder's own top, where kvx-run's
// state folder is left out, or any other.
enum class Listing { top, inner };

// The folder's entries ("." and ".." and, at the top, kvx-run's own state
// folder left out): a listing of thousands of entries is made for every
// frame.
bool listEntries(const std::string& folder, Listing listing, std::vector<FolderEntry>& entries,
                 std::string& error) {
  if (!listFolder(folder, entries, error)) return false;
  if (listing == Listing::top) {
    std::erase_if(entries, [](const FolderEntry& e) { return e.name == kStateFolder; });
  }
  return true;
}

bool listNames(const std::string& folder, Listing listing, std::vector<std::string>& names,
               std::string& error) {
  std::vector<FolderEntry> entries;
  if (!listEntries(folder, listing, entries, error)) return false;
  for (FolderEntry& e : entries) names.push_back(std::move(e.name));
  return true;
}

// Makes the level's links what the animation folder's entries ask for:
// each entry under its name and its upper-case name, but for the entries
// in `leaveOut` and those that kvx-run's own names (the variable file and
// its folders) stand in for. Only links that are missing or wrong change.
bool syncLevel(const std::string& animationFolder, const Scratch& scratch,
               const std::set<std::string>& leaveOut, Scratch::Level& level, std::string& error) {
  std::vector<std::string> names;
  const Listing listing = level.relative.empty() ? Listing::top : Listing::inner;
  if (!listNames(animationFolder + "/" + level.relative, listing, names, error)) {
    return false;
  }
  std::set<std::string> inScratch;
  if (!level.links.empty()) {
    std::vector<std::string> made;
    if (!listNames(scratch.path + "/" + level.relative, Listing::inner, made, error)) return false;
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
      removeEntry(folder + it->first);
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
    if (!makeLink(target, path, LinkExisting::refuse, error)) return false;
    level.links[alias] = name;
  }
  return true;
}

// Writes the variable file afresh (never through what the command may have
// put in its place) with its upper- and lower-case names beside it.
bool writeVariableFile(const Scratch& scratch, const std::string& bytes, std::string& error) {
  const std::string& path = scratch.variableFile;
  removeEntry(path);
  if (!writeWholeFile(path, bytes, NewFile::exclusive, error)) return false;
  const Scratch::Level& level = scratch.levels.back();
  const size_t slash = scratch.variableRelative.rfind('/');
  const std::string name = scratch.variableRelative.substr(slash == std::string::npos ? 0 : slash + 1);
  for (const std::string& alias : level.own) {
    if (alias == name) continue;
    const std::string aliasPath = scratch.path + "/" + level.relative + alias;
    if (!makeLink(name, aliasPath, LinkExisting::replace, error)) return false;
  }
  return true;
}

}  // namespace

bool makeScratch(const std::string& animationFolder, const std::string& variableRelative,
                 const std::string& variableBytes, const std::set<std::string>& leaveOut,
                 Scratch& scratch, std::string& error) {
  const std::string root = animationFolder + "/" + kStateFolder + "/scratch";
  std::string pattern;
  if (!makeFolders(root, error) || !makeUniqueFolder(root, "job-", pattern, error)) return false;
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
    if (!makeFolder(made, error)) return false;
    if (upperCase(part) != part) {
      // An entry of that name already there (the animation folder's own
      // upper-case entry) is left as it is.
      const std::string alias = scratch.path + "/" + relative + upperCase(part);
      if (!makeLink(part, alias, LinkExisting::keep, error)) return false;
    }
    relative += part + "/";
    up += "../";
    from = slash + 1;
  }
}

bool refreshScratch(const std::string& animationFolder, const std::string& variableBytes,
                    const std::set<std::string>& leaveOut, Scratch& scratch, std::string& error) {
  for (size_t i = 1; i < scratch.levels.size(); ++i) {
    const std::string folder = scratch.path + "/" + scratch.levels[i].relative;
    if (!isOwnFolder(folder)) {
      error = folder + " is gone";
      return false;
    }
  }
  for (Scratch::Level& level : scratch.levels) {
    if (!syncLevel(animationFolder, scratch, leaveOut, level, error)) return false;
  }
  return writeVariableFile(scratch, variableBytes, error);
}

bool outputs(const Scratch& scratch, std::vector<Output>& found, std::string& error) {
  found.clear();
  for (const Scratch::Level& level : scratch.levels) {
    std::vector<FolderEntry> entries;
    if (!listEntries(scratch.path + "/" + level.relative, Listing::inner, entries, error)) {
      return false;
    }
    for (const FolderEntry& e : entries) {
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
  return true;
}

void removeScratch(const Scratch& scratch) {
  removeTree(scratch.path);
}

}  // namespace kvx::run
