/*
 * Prepares paths and raw bytes for messages. displayName cuts the current folder off a path by
 * comparing text and falls back to the full path, while visible escapes what isControlByte picks
 * out.
 */
#include "kvx-check/shown.h"

#include <cstdio>

#include "text/fault.h"
#include "text/files.h"

namespace kvx::check {

// Where char is signed, bytes from 0x80 up would be negative and pass as below 0x20 without the
// cast.
bool isControlByte(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

std::string displayName(const std::string& hostPath) {
  // "." resolves to the current folder's host path, the start of every
  // path the run's lookups give inside it.
  const Result<ResolvedName> here = resolveName(".", Purpose::reading);
  if (!here.ok()) return hostPath;
  const std::string& folder = here.value().hostPath;
  auto separator = [](char c) { return c == '/' || c == '\\'; };
  size_t start = folder.size();
  if (start == 0 || hostPath.compare(0, start, folder) != 0) return hostPath;
  if (!separator(folder.back())) {
    // The match must end at a separator, or folder /a/b would also claim /a/bc.
    if (hostPath.size() <= start || !separator(hostPath[start])) return hostPath;
    ++start;
  }
  if (start >= hostPath.size()) return hostPath;
  return hostPath.substr(start);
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
