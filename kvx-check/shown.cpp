#include "kvx-check/shown.h"

#include <cstdio>
#include <vector>

#include "text/fault.h"
#include "text/files.h"

namespace kvx::check {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The parts of a path between its separators; an absolute POSIX path
// starts with an empty part, a drive path with its drive.
std::vector<std::string_view> partsOf(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t from = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || isSeparator(path[i])) {
      if (i > from || parts.empty()) parts.push_back(path.substr(from, i - from));
      from = i + 1;
    }
  }
  return parts;
}

}  // namespace

// Where char is signed, bytes from 0x80 up would be negative and pass as below 0x20 without the
// cast.
bool isControlByte(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

std::string displayName(const std::string& hostPath) {
  // "." resolves to the current folder's host path, the start of every
  // path the run's lookups give inside it.
  const bool absolute = (!hostPath.empty() && isSeparator(hostPath[0])) ||
                        (hostPath.size() >= 3 && hostPath[1] == ':' && isSeparator(hostPath[2]));
  if (!absolute) return hostPath;
  const Result<ResolvedName> here = resolveName(".", Purpose::reading);
  if (!here.ok()) return hostPath;
  const std::vector<std::string_view> folder = partsOf(here.value().hostPath);
  const std::vector<std::string_view> path = partsOf(hostPath);
  size_t common = 0;
  while (common < folder.size() && common + 1 < path.size() && folder[common] == path[common]) {
    ++common;
  }
  // Only the root (or the drive) in common: the path itself is shorter.
  if (common < folder.size() && common < 2) return hostPath;
  const char separator = hostPath.find('/') != std::string::npos ? '/' : '\\';
  std::string out;
  for (size_t i = common; i < folder.size(); ++i) {
    out += "..";
    out += separator;
  }
  for (size_t i = common; i < path.size(); ++i) {
    out.append(path[i]);
    if (i + 1 < path.size()) out += separator;
  }
  return out.empty() ? hostPath : out;
}

bool isUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    size_t more = 0;
    uint32_t point = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      more = 1;
      point = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      more = 2;
      point = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      more = 3;
      point = b & 0x07;
    } else {
      return false;
    }
    if (bytes.size() - i <= more) return false;
    for (size_t k = 1; k <= more; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = point << 6 | (next & 0x3F);
    }
    const uint32_t least = more == 1 ? 0x80 : more == 2 ? 0x800 : 0x10000;
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
}

std::string shownName(std::string_view name, TerminalKind kind) {
  if (isUtf8(name)) return shownControls(name, kind);
  std::string out;
  appendAsItem(out, name, kind == TerminalKind::none ? TerminalKind::utf8 : kind);
  return out;
}

std::string uriOf(std::string_view path) {
  std::string out;
  for (char ch : path) {
    const auto b = static_cast<unsigned char>(ch);
    const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                       ch == '-' || ch == '.' || ch == '_' || ch == '~' || ch == '/';
    if (plain) {
      out += ch;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", b);
      out += escaped;
    }
  }
  return out;
}

std::string visible(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    if (ch == '\t') {
      out += "\\t";
    } else if (isControlByte(ch)) {
      char text[8];
      std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned char>(ch));
      out += text;
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace kvx::check
