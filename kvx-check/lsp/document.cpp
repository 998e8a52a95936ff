#include "kvx-check/lsp/document.h"

#include "kvx-check/shown.h"
#include "text/strings.h"
#include "text/whole_file.h"

namespace kvx::check::lsp {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

// `path` with its "." parts and each "NAME/.." taken out.
std::string withoutDotParts(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t from = 1;
  while (from <= path.size()) {
    const size_t end = std::min(path.find('/', from), path.size());
    const std::string_view part = path.substr(from, end - from);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    from = end + 1;
  }
  std::string out;
  for (std::string_view part : parts) {
    out += '/';
    out.append(part);
  }
  return out.empty() ? "/" : out;
}

}  // namespace

std::optional<std::string> pathOfUri(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.size() < kScheme.size() || upperCase(uri.substr(0, 5)) != "FILE:" ||
      uri.substr(5, 2) != "//") {
    return std::nullopt;
  }
  uri.remove_prefix(kScheme.size());
  // An authority of its own: empty or "localhost" only.
  const size_t slash = uri.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view authority = uri.substr(0, slash);
  if (!authority.empty() && upperCase(authority) != "LOCALHOST") return std::nullopt;
  uri.remove_prefix(slash);
  std::string path;
  for (size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '?' || uri[i] == '#') break;
    if (uri[i] == '%' && i + 2 < uri.size() && hexValue(uri[i + 1]) >= 0 &&
        hexValue(uri[i + 2]) >= 0) {
      path += static_cast<char>(hexValue(uri[i + 1]) * 16 + hexValue(uri[i + 2]));
      i += 2;
    } else {
      path += uri[i];
    }
  }
  return path;
}

std::string uriOfPath(std::string_view path) { return "file://" + check::uriOf(path); }

void placeDocument(Document& d) {
  const std::optional<std::string> path = pathOfUri(d.uri);
  if (path && isAbsolute(*path)) {
    const size_t slash = path->rfind('/');
    d.folder = slash == 0 ? "/" : path->substr(0, slash);
    d.name = path->substr(slash + 1);
    return;
  }
  d.folder.clear();
  const std::string_view uri = d.uri;
  const size_t slash = uri.find_last_of("/:");
  d.name = std::string(slash == std::string_view::npos ? uri : uri.substr(slash + 1));
}

void checkDocument(Document& d, const Selection& selection) {
  const std::string here = currentFolder();
  if (d.folder.empty()) {
    d.check = checkControlFile(d.name, &d.text);
  } else if (enterFolder(d.folder).ok()) {
    d.check = checkControlFile(d.name, &d.text);
    (void)enterFolder(here);
  } else {
    // A folder that cannot be entered: by its whole path, which then
    // cannot be opened either, never a file of that name here.
    d.check = checkControlFile(d.folder + "/" + d.name, &d.text);
  }
  applySelection(d.check, selection);
}

bool isOwnFinding(const Document& d, const Finding& f) { return f.file == d.check.fileName; }

std::string uriOf(const Document& d, const Finding& f) {
  if (isOwnFinding(d, f) || d.folder.empty()) return d.uri;
  const std::string path = isAbsolute(f.file) ? f.file : d.folder + "/" + f.file;
  return uriOfPath(withoutDotParts(path));
}

}  // namespace kvx::check::lsp
