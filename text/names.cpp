// DOS-style file names and their host paths.
//
// A name is checked and normalized first (devices, drive letter, parts in
// the upper-case 8.3 form, the 129-character limit), and only then looked
// up part by part in the host's directories, ignoring ASCII case. "." and
// ".." are resolved lexically on the host path being built.
#include <string>
#include <vector>

#include "text/files.h"
#include "text/host/host.h"
#include "text/strings.h"

namespace kvx {
namespace {

// Longest normalized name: its parts joined by "\", with the leading "\" of
// an absolute name.
constexpr size_t kMaxNameLength = 129;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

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
  path.resize(slash == 0 ? 1 : slash);
}

bool matchesIgnoringCase(std::string_view hostEntry, std::string_view upperPart) {
  if (hostEntry.size() != upperPart.size()) return false;
  for (size_t i = 0; i < hostEntry.size(); ++i) {
    if (upperByte(hostEntry[i]) != upperPart[i]) return false;
  }
  return true;
}

// The entry of `directory` that `part` names: the byte-equal one if it
// exists, otherwise the smallest (by bytes) of those equal ignoring ASCII
// case, so that the choice does not depend on the listing's order.
bool findEntry(const std::string& directory, const std::string& part, std::string& entry) {
  if (host::entryType(joinPath(directory, part)) != host::EntryType::missing) {
    entry = part;
    return true;
  }
  bool found = false;
  for (const std::string& name : host::listDirectory(directory)) {
    if (matchesIgnoringCase(name, part) && (!found || name < entry)) {
      entry = name;
      found = true;
    }
  }
  return found;
}

}  // namespace

Result<std::string> shortenPart(std::string_view part) {
  if (part.empty()) return Fault::badFileName;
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

Result<ResolvedName> resolveName(std::string_view name, bool forWriting) {
  if (name.empty()) return Fault::badFileNameOrNumber;
  if (const Device* device = findDevice(name)) {
    if (!device->available) return Fault::deviceUnavailable;
    ResolvedName resolved;
    resolved.kind = device->kind;
    return resolved;
  }
  // This host has no drives.
  if (name.size() >= 2 && isAsciiLetter(name[0]) && name[1] == ':') return Fault::deviceUnavailable;

  const bool absolute = isSeparator(name[0]);
  std::vector<std::string> parts;
  size_t length = absolute ? 1 : 0;
  size_t start = absolute ? 1 : 0;
  for (;;) {
    size_t stop = start;
    while (stop < name.size() && !isSeparator(name[stop])) ++stop;
    // An empty part (two separators, or one at the end) is refused here.
    Result<std::string> part = shortenPart(name.substr(start, stop - start));
    if (!part.ok()) return part.fault();
    length += (parts.empty() ? 0 : 1) + part.value().size();
    parts.push_back(std::move(part.value()));
    if (stop == name.size()) break;
    start = stop + 1;
  }
  if (length > kMaxNameLength) return Fault::badFileName;

  std::string path = absolute ? std::string(1, host::kSeparator) : host::currentDirectory();
  std::string entry;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const bool last = i + 1 == parts.size();
    if (part == ".") continue;
    if (part == "..") {
      toParent(path);
      continue;
    }
    if (!findEntry(path, part, entry)) {
      if (!last) return Fault::pathNotFound;
      if (!forWriting) return Fault::fileNotFound;
      entry = part;  // a new file gets its upper-case 8.3 name
    }
    path = joinPath(path, entry);
    if (!last && host::entryType(path) != host::EntryType::directory) return Fault::pathNotFound;
  }

  ResolvedName resolved;
  resolved.kind = ResolvedName::Kind::file;
  resolved.hostPath = std::move(path);
  return resolved;
}

}  // namespace kvx
