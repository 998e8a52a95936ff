// DOS-style file names and their host paths.
//
// A name is looked up part by part in the host's directories, ignoring
// ASCII case. Its folder parts are used as the host spells them when they
// name an existing folder, and otherwise, like the file's own name, brought
// to the upper-case 8.3 form (or refused); either way a folder part holding
// a refused character or a blank is refused. The 129-character limit counts
// the name so formed. "." and ".." are resolved lexically on the host path
// being built.
#include "text/names.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "text/host/host.h"
#include "text/lookup.h"
#include "text/strings.h"

namespace kvx {
namespace {

// Longest normalized name: its parts joined by "\", with the leading "\" of
// an absolute name.
constexpr size_t kMaxNameLength = 129;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool refusedInName(char c) {
  if (static_cast<unsigned char>(c) < 32) return true;
  switch (c) {
    case '"': case '+': case ',': case ':': case ';': case '<': case '=':
    case '>': case '[': case ']': case '|': case '*': case '?':
    case '\\': case '/':
      return true;
    default:
      return false;
  }
}

// A folder part used as the host spells it is freed from the 8.3 length and
// point rules only: it keeps the refused characters, and a blank is refused
// too, since a batch interpreter splits the lines that name it at blanks.
bool refusedInFolder(char c) { return c == ' ' || refusedInName(c); }

// Bytes a batch interpreter acts on wherever they stand: "%" is expanded in
// every batch file, "&" and "^" are obeyed by the Windows command
// interpreter that runs .BAT files.
bool actedOnInBatchFile(char c) { return c == '%' || c == '&' || c == '^'; }

// Devices are named by the whole name, in any case.
struct Device {
  std::string_view name;
  bool available;
  ResolvedName::Kind kind;
};

constexpr Device kDevices[] = {
    {"SCRN:", true, ResolvedName::Kind::consoleDevice},
    {"CONS:", true, ResolvedName::Kind::consoleDevice},
    {"KYBD:", true, ResolvedName::Kind::keyboardDevice},
    {"COM1:", false, ResolvedName::Kind::file},
    {"COM2:", false, ResolvedName::Kind::file},
    {"LPT1:", false, ResolvedName::Kind::file},
    {"LPT2:", false, ResolvedName::Kind::file},
    {"LPT3:", false, ResolvedName::Kind::file},
    {"PIPE:", false, ResolvedName::Kind::file},
};

const Device* findDevice(std::string_view name) {
  if (name.size() != 5) return nullptr;
  const std::string upper = upperCase(name);
  for (const Device& device : kDevices) {
    if (device.name == upper) return &device;
  }
  return nullptr;
}

std::string joinPath(const std::string& directory, std::string_view entry) {
  std::string path = directory;
  if (path.empty() || path.back() != host::kSeparator) path += host::kSeparator;
  path.append(entry);
  return path;
}

// Drops the last part of a host path; the root stays the root.
void toParent(std::string& path) {
  size_t slash = path.rfind(host::kSeparator);
  if (slash == std::string::npos) return;  // a relative fallback directory
  const size_t root = host::rootLength(path);
  path.resize(slash < root ? root : slash);
}

// A listing is kept while the directory's modification time is the one it
// had when last looked at: listing and creating take that time before and
// after, and the program's own changes enter the names they add. (An outside
// program that changes the directory within the same tick of the file
// system's clock as that look goes unseen; file systems that give every
// change its own time never allow that.)
using Listing = ListingCache::Listing;

// Enough for every folder of a long path (/home/me/renders/spin/frames is
// five, each listed when its parts are spelt in another case) and a few
// more: fewer would list each of them afresh for every frame file's name.
// The least recently used goes first.
constexpr size_t kKeptListings = 16;

Listing* keptListing(ListingCache& cache, const std::string& directory) {
  std::vector<Listing>& kept = cache.kept;
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (it->directory != directory) continue;
    std::rotate(it, it + 1, kept.end());
    return &kept.back();
  }
  return nullptr;
}

void forget(ListingCache& cache, const Listing* listing) {
  cache.kept.erase(cache.kept.begin() + (listing - cache.kept.data()));
}

std::optional<host::ModifiedTime> modifiedTime(const std::string& directory) {
  return host::modifiedTime(directory);
}

Listing listDirectory(const std::string& directory) {
  Listing listing;
  listing.directory = directory;
  for (std::string& name : host::listDirectory(directory)) {
    std::string upper = upperCase(name);
    listing.entries.emplace(std::move(upper), std::move(name));
  }
  return listing;
}

// The smallest (by bytes) listed entry that equals `upperPart` ignoring
// ASCII case.
bool smallestMatch(const Listing& listing, const std::string& upperPart, std::string& entry) {
  const auto [first, last] = listing.entries.equal_range(upperPart);
  bool found = false;
  for (auto it = first; it != last; ++it) {
    if (!found || it->second < entry) {
      entry = it->second;
      found = true;
    }
  }
  return found;
}

bool stillThere(const std::string& path) { return host::entryExists(path); }

// The entry of `directory` that `part` names: the byte-equal one if it
// exists, otherwise the smallest (by bytes) of those equal ignoring ASCII
// case, so that the choice does not depend on the listing's order.
// `seen` gets what the host's lookup of the byte-equal name found, when the
// result rests on it alone.
bool findEntry(const std::string& directory, const std::string& part, std::string& entry,
               ListingCache* cache, Lookup& seen) {
  seen = Lookup{};
  const host::EntryType type = host::entryType(joinPath(directory, part), seen.identity);
  seen.type = type;
  if (type != host::EntryType::missing) {
    entry = part;
    return true;
  }
  // Where the host's lookup ignores case, no other entry can match.
  if constexpr (host::kNamesIgnoreCase) return false;
  const std::optional<host::ModifiedTime> modified =
      cache != nullptr ? modifiedTime(directory) : std::nullopt;
  bool found = false;
  if (!modified) {
    found = smallestMatch(listDirectory(directory), part, entry);
  } else {
    const Listing* kept = keptListing(*cache, directory);
    if (kept != nullptr && kept->modified == *modified) {
      if (!smallestMatch(*kept, part, entry)) {
        seen.listingCurrent = true;
        return false;
      }
      if (stillThere(joinPath(directory, entry))) {
        seen = Lookup{};
        seen.listingCurrent = true;
        return true;
      }
    }
    if (kept != nullptr) forget(*cache, kept);
    std::vector<Listing>& listings = cache->kept;
    if (listings.size() == kKeptListings) listings.erase(listings.begin());
    listings.push_back(listDirectory(directory));
    listings.back().modified = *modified;
    found = smallestMatch(listings.back(), part, entry);
    if (found) seen = Lookup{};
    seen.listingCurrent = true;
    return found;
  }
  if (found) seen = Lookup{};
  return found;
}

// Whether the entry findEntry gave is a folder: what its lookup saw, or a
// look of its own when the entry came from a listing.
bool isFolder(const std::string& directory, const std::string& entry, const Lookup& seen) {
  if (seen.type) return *seen.type == host::EntryType::directory;
  return host::entryType(joinPath(directory, entry)) == host::EntryType::directory;
}

}  // namespace

bool isDeviceName(std::string_view part) {
  const std::string stem = upperCase(part.substr(0, part.find('.')));
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

Result<std::string> shortenPart(std::string_view part) {
  if (part.empty() || isDeviceName(part)) return Fault::badFileName;
  for (char c : part) {
    if (refusedInName(c)) return Fault::badFileName;
  }
  if (part == "." || part == "..") return std::string(part);
  if (part.front() == '.') return Fault::badFileName;

  std::string base;
  std::string extension;
  bool inExtension = false;
  for (char c : part) {
    if (c == '.') {
      if (inExtension) return Fault::badFileName;  // a second point
      inExtension = true;
      continue;
    }
    // A ninth character before any point starts the extension.
    if (!inExtension && base.size() == 8) inExtension = true;
    if (!inExtension) {
      base += upperByte(c);
    } else if (extension.size() < 3) {
      extension += upperByte(c);
    }
  }
  // A point with nothing after it names the part without an extension.
  if (extension.empty()) return base;
  return base + '.' + extension;
}

Status batchFileMayName(std::string_view name) {
  if (name.size() >= 2 && isAsciiLetter(name[0]) && name[1] == ':') name.remove_prefix(2);
  if (isDeviceName(name.substr(ownNameStart(name)))) return Fault::badFileName;
  for (char c : name) {
    if (isSeparator(c)) continue;
    if (refusedInFolder(c) || actedOnInBatchFile(c)) return Fault::badFileName;
  }
  return Status::success();
}

Result<ResolvedName> resolveName(std::string_view name, Purpose purpose) {
  return resolveName(name, purpose, nullptr, nullptr);
}

Result<ResolvedName> resolveName(std::string_view name, Purpose purpose, ListingCache* cache,
                                 Lookup* found) {
  if (found != nullptr) *found = Lookup{};
  if (name.empty()) return Fault::badFileNameOrNumber;
  const std::string_view original = name;
  if (const Device* device = findDevice(name)) {
    if (!device->available) return Fault::deviceUnavailable;
    ResolvedName resolved;
    resolved.kind = device->kind;
    return resolved;
  }
  // A drive letter must name a drive of the host (a POSIX host has none).
  char drive = '\0';
  if (name.size() >= 2 && isAsciiLetter(name[0]) && name[1] == ':') {
    if (!host::driveExists(name[0])) return Fault::deviceUnavailable;
    drive = upperByte(name[0]);
    name.remove_prefix(2);
    if (name.empty()) return Fault::badFileName;
  }

  const bool absolute = isSeparator(name[0]);
  std::vector<std::string_view> parts;
  for (size_t start = absolute ? 1 : 0;;) {
    size_t stop = start;
    while (stop < name.size() && !isSeparator(name[stop])) ++stop;
    parts.push_back(name.substr(start, stop - start));
    if (stop == name.size()) break;
    start = stop + 1;
  }
  // The file's own name always follows the 8.3 rules (an empty one, after
  // a separator at the end, is refused here).
  Result<std::string> fileName = shortenPart(parts.back());
  if (!fileName.ok()) return fileName.fault();
  parts.pop_back();

  // The working directory is the run's own: it is asked for once.
  const host::From from = absolute ? host::From::root : host::From::currentDirectory;
  std::string path;
  if (drive == '\0' && !absolute && cache != nullptr) {
    if (!cache->workingDirectory) cache->workingDirectory = host::startDirectory(drive, from);
    path = *cache->workingDirectory;
  } else {
    path = host::startDirectory(drive, from);
  }
  Lookup seen;
  // Whether every part so far was found by the host's lookup of its own
  // spelling.
  bool direct = true;

  // Folder parts that name an existing folder (ignoring case) are used as
  // the host spells them, long names included; any other folder part
  // follows the 8.3 rules. Once a folder is missing nothing more is looked
  // up, so that a name too long or refused is still told apart from a
  // missing folder.
  size_t length = (drive != '\0' ? 2 : 0) + (absolute ? 1 : 0);
  bool missing = false;
  std::string entry;
  // The folder parts as the host spells them, each followed by the host's
  // separator, and how many of them a ".." may still take back.
  std::string spelledFolders;
  int spelledDepth = 0;
  const auto spellFolder = [&](const std::string& folderName) {
    spelledFolders += folderName;
    spelledFolders += host::kSeparator;
    ++spelledDepth;
  };
  for (std::string_view raw : parts) {
    if (raw == "." || raw == "..") {
      length += raw.size() + 1;
      if (raw == ".." && !missing) toParent(path);
      if (raw == ".." && spelledDepth > 0) {
        spelledFolders.pop_back();
        spelledFolders.resize(spelledFolders.rfind(host::kSeparator) + 1);
        --spelledDepth;
      } else if (raw == ".." && !absolute) {
        spelledFolders += "..";
        spelledFolders += host::kSeparator;
      }
      continue;
    }
    for (char c : raw) {
      if (refusedInFolder(c)) return Fault::badFileName;
    }
    const std::string spelled = upperCase(raw);
    if (!missing && !spelled.empty() && findEntry(path, spelled, entry, cache, seen) &&
        isFolder(path, entry, seen)) {
      length += raw.size() + 1;
      direct = direct && seen.type.has_value();
      path = joinPath(path, entry);
      spellFolder(entry);
      continue;
    }
    Result<std::string> part = shortenPart(raw);
    if (!part.ok()) return part.fault();
    length += part.value().size() + 1;
    if (missing) continue;
    // A part already in its 8.3 form was looked up above.
    if (part.value() != spelled && findEntry(path, part.value(), entry, cache, seen) &&
        isFolder(path, entry, seen)) {
      direct = false;  // the lookup of the part's own spelling found nothing
      path = joinPath(path, entry);
      spellFolder(entry);
    } else {
      missing = true;
    }
  }
  length += fileName.value().size();
  if (length > kMaxNameLength) return Fault::badFileName;
  if (missing) return Fault::pathNotFound;

  std::string folder;  // the folder that holds a named file
  seen = Lookup{};
  if (fileName.value() == "..") {
    toParent(path);
  } else if (fileName.value() != ".") {
    if (!findEntry(path, fileName.value(), entry, cache, seen)) {
      if (purpose == Purpose::reading) return Fault::fileNotFound;
      entry = fileName.value();  // a new file gets its upper-case 8.3 name
    }
    folder = path;
    path = joinPath(path, entry);
  }

  ResolvedName resolved;
  resolved.kind = ResolvedName::Kind::file;
  resolved.hostPath = std::move(path);
  if (!folder.empty()) {
    resolved.folder = std::move(folder);
    resolved.ownName = fileName.value();
    if constexpr (host::kNamesIgnoreCase) {
      // The folders as given (the host finds them ignoring case), then the
      // name the file is written under: its 8.3 form, which is not the name
      // as given when the rules shortened it (F.X001 is written as F.X00).
      resolved.hostName.assign(original.substr(0, ownNameStart(original)));
      resolved.hostName += resolved.ownName;
    } else {
      if (absolute) resolved.hostName = host::kSeparator;
      resolved.hostName += spelledFolders;
      resolved.hostName += resolved.ownName;
    }
    if (found != nullptr) {
      *found = std::move(seen);
      found->direct = direct && found->type == host::EntryType::file;
    }
  }
  return resolved;
}

bool listingCurrent(ListingCache* cache, const std::string& directory) {
  if (cache == nullptr) return false;
  Listing* kept = keptListing(*cache, directory);
  if (kept == nullptr) return false;
  // A change since the last look would be hidden by taking the time anew.
  if (modifiedTime(directory) != kept->modified) {
    forget(*cache, kept);
    return false;
  }
  return true;
}

void listingChanged(ListingCache* cache, const std::string& directory, std::string_view added,
                    std::string_view removed) {
  if (cache == nullptr) return;
  Listing* kept = keptListing(*cache, directory);
  if (kept == nullptr) return;
  const std::optional<host::ModifiedTime> modified = modifiedTime(directory);
  if (!modified) {
    forget(*cache, kept);
    return;
  }
  kept->modified = *modified;
  if (!removed.empty()) {
    const auto [first, last] = kept->entries.equal_range(upperCase(removed));
    for (auto it = first; it != last; ++it) {
      if (it->second == removed) {
        kept->entries.erase(it);
        break;
      }
    }
  }
  if (!added.empty()) {
    std::string upper = upperCase(added);
    const auto [first, last] = kept->entries.equal_range(upper);
    bool listed = false;
    for (auto it = first; it != last && !listed; ++it) listed = it->second == added;
    if (!listed) kept->entries.emplace(std::move(upper), std::string(added));
  }
}

void forgetChangedListings(ListingCache& cache) {
  for (size_t i = cache.kept.size(); i-- > 0;) {
    if (modifiedTime(cache.kept[i].directory) != cache.kept[i].modified) {
      cache.kept.erase(cache.kept.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

void stampListings(ListingCache& cache) {
  for (size_t i = cache.kept.size(); i-- > 0;) {
    const std::optional<host::ModifiedTime> modified =
        modifiedTime(cache.kept[i].directory);
    if (modified) {
      cache.kept[i].modified = *modified;
    } else {
      cache.kept.erase(cache.kept.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

size_t ownNameStart(std::string_view name) {
  size_t start = name.size() >= 2 && isAsciiLetter(name[0]) && name[1] == ':' ? 2 : 0;
  for (size_t i = start; i < name.size(); ++i) {
    if (isSeparator(name[i])) start = i + 1;
  }
  return start;
}

}  // namespace kvx
