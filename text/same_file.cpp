// Whether names reach one file, by path, by links followed, or on disk.
#include <algorithm>

#include "text/files.h"
#include "text/files_private.h"
#include "text/host/host.h"
#include "text/lookup.h"

namespace kvx {

SameFileTest::SameFileTest(FileTable& files, std::string_view name) : files_(files) {
  const Result<ResolvedName> resolved = files.resolve(name, Purpose::writing);
  if (!resolved.ok() || resolved.value().kind != ResolvedName::Kind::file) return;
  path_ = resolved.value().hostPath;
  identity_ = std::make_unique<FileTable::Identity>(FileTable::Identity{host::identityOf(path_)});
  canonical_ = host::followLinks(path_);
  // Another name of the same file that no link explains is a hard link,
  // which only a file with more than one link can have.
  hardLinked_ = host::hasOtherLinks(path_);
}

SameFileTest::~SameFileTest() = default;

bool SameFileTest::reachedBy(std::string_view name, Purpose purpose) {
  if (!named()) return false;
  Lookup found;
  const Result<ResolvedName> resolved =
      resolveName(name, purpose, &files_.lookups_->listings, &found);
  // A name that neither the host's lookup nor a current listing of its
  // folder finds is no entry at all, not even a link (a frame file not
  // made yet).
  const bool absent = found.type == host::EntryType::missing && found.listingCurrent;
  if (!resolved.ok() || resolved.value().kind != ResolvedName::Kind::file) return false;
  // The lookup has just seen what the name's entry is. An entry that exists
  // reaches the file only by being it (by its own path, a link or another
  // hard link alike), and so reaches no file that does not exist; a missing
  // entry, a link to nothing included, reaches no file that exists.
  const std::optional<host::FileIdentity>& file = identity_->value;
  if (found.type && *found.type != host::EntryType::missing) {
    if (!file) return false;
    if (found.identity) return *found.identity == *file;
  } else if (found.type && file) {
    return false;
  }
  return matches(resolved.value().hostPath, absent);
}

bool SameFileTest::matches(const std::string& path, bool absent) {
  if (path.empty()) return false;
  if (host::samePath(path_, path)) return true;
  if (!canonical_.empty()) {
    const std::string canonical = canonicalOf(path, absent);
    if (!canonical.empty() && host::samePath(canonical_, canonical)) return true;
  }
  if (!hardLinked_) return false;
  const std::optional<host::FileIdentity> file = host::identityOf(path_);
  const std::optional<host::FileIdentity> other = host::identityOf(path);
  return file && other && *file == *other;
}

std::string SameFileTest::canonicalOf(const std::string& path, bool absent) {
  if (!absent && host::isSymbolicLink(path)) return host::followLinks(path);
  // The folder that holds the entry (the root for an entry in the root),
  // and the entry's own name.
  const size_t slash = path.rfind(host::kSeparator);
  if (slash == std::string::npos) return {};
  const std::string folder = path.substr(0, std::max(slash, host::rootLength(path)));
  const std::string_view name = std::string_view(path).substr(slash + 1);
  if (!folderSeen_ || folder != folder_) {
    folder_ = folder;
    folderCanonical_ = host::followLinks(folder);
    folderSeen_ = true;
  }
  if (folderCanonical_.empty()) return {};
  std::string canonical = folderCanonical_;
  if (canonical.back() != host::kSeparator) canonical += host::kSeparator;
  canonical += name;
  return canonical;
}

}  // namespace kvx
