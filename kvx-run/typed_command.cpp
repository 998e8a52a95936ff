#include "kvx-run/typed_command.h"

#include <vector>

#include "text/ascii.h"
#include "text/strings.h"

namespace kvx::run {
namespace {

bool nameByte(char c) {
  return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_';
}

// The typed text in parts: literal text, and markers ("!" and a name).
struct Part {
  std::string_view text;
  bool marker = false;
};

// Joined in order, the parts give back the typed text unchanged; a marker keeps its "!" and takes
// the longest run of name bytes.
std::vector<Part> partsOf(std::string_view typed) {
  std::vector<Part> parts;
  size_t at = 0;
  while (at < typed.size()) {
    size_t bang = typed.find('!', at);
    if (bang != std::string_view::npos && (bang + 1 >= typed.size() || !nameByte(typed[bang + 1]))) {
      bang = typed.find('!', bang + 1);  // a lone "!" is literal
    }
    if (bang == std::string_view::npos) bang = typed.size();
    if (bang > at) parts.push_back({typed.substr(at, bang - at), false});
    if (bang >= typed.size()) break;
    size_t end = bang + 1;
    while (end < typed.size() && nameByte(typed[end])) ++end;
    parts.push_back({typed.substr(bang, end - bang), true});
    at = end;
  }
  return parts;
}

// Matches parts[i...] against batch[from...]: literals ignoring case, each
// marker any text without a blank (the shortest that lets the rest match).
// Appends the typed-case result to `out`.
bool match(const std::vector<Part>& parts, size_t i, std::string_view batch, size_t from,
           std::string& out) {
  // Batch text left over is a failure, which sends an earlier marker on to a longer text.
  if (i == parts.size()) return from == batch.size();
  const Part& part = parts[i];
  const size_t kept = out.size();
  if (!part.marker) {
    if (batch.size() - from < part.text.size() ||
        !equalIgnoringCase(batch.substr(from, part.text.size()), part.text)) {
      return false;
    }
    out.append(part.text);
    if (match(parts, i + 1, batch, from + part.text.size(), out)) return true;
    // A failed try must leave out as it found it, since an earlier marker may try again.
    out.resize(kept);
    return false;
  }
  // Typed +Oorbit!ext.png against +OORBIT007.PNG: the marker tries "", "0", "00", then "007",
  // where .png fits, giving +Oorbit007.png.
  for (size_t end = from; end <= batch.size(); ++end) {
    if (end > from && batch[end - 1] == ' ') break;
    out.append(batch.substr(from, end - from));
    if (match(parts, i + 1, batch, end, out)) return true;
    out.resize(kept);
  }
  return false;
}

}  // namespace

std::optional<std::string> controlSetting(std::string_view controlBytes, std::string_view key) {
  std::optional<std::string> found;
  size_t at = 0;
  while (at < controlBytes.size()) {
    size_t end = controlBytes.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = controlBytes.size();
    const std::string_view line = trimLeft(controlBytes.substr(at, end - at));
    if (line.size() >= key.size() && equalIgnoringCase(line.substr(0, key.size()), key)) {
      found = std::string(trimBlanks(line.substr(key.size())));
    }
    at = end + 1;
  }
  return found;
}

std::optional<std::string> typedCommandText(std::string_view controlBytes) {
  return controlSetting(controlBytes, "COMMAND=");
}

std::optional<std::string> inTypedCase(std::string_view typed, std::string_view batchCommand) {
  const std::vector<Part> parts = partsOf(trimBlanks(typed));
  std::string out;
  if (parts.empty() || !match(parts, 0, trimBlanks(batchCommand), 0, out)) return std::nullopt;
  return out;
}

}  // namespace kvx::run
