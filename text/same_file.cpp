// Whether names reach one file, by path, by links followed, or on disk.
#include <filesystem>
#include <system_error>

#include "text/files.h"
#include "text/host/host.h"
#include "text/lookup.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

// The path with every link in it followed, as far as it exists; empty when
// it cannot be worked out. A link to a file not made yet (a frame file of
// this run) is followed by hand, since the canonical form stops at a link
// whose target is missing.
std::string followLinks(const fs::path& path) {
  std::error_code error;
  fs::path followed = path;
  for (int depth = 0; depth < 8 && fs::is_symlink(fs::symlink_status(followed, error)); ++depth) {
    const fs::path target = fs::read_symlink(followed, error);
    if (error) break;
    followed = target.is_absolute() ? target : followed.parent_path() / target;
  }
  const fs::path canonical = fs::weakly_canonical(followed, error);
  return error ? std::string() : canonical.string();
}

}  // namespace

SameFileTest::SameFileTest(FileTable& files, std::string_view name) : files_(files) {
  const Result<ResolvedName> resolved = files.resolve(name, Purpose::writing);
  if (!resolved.ok() || resolved.value().kind != ResolvedName::Kind::file) return;
  path_ = resolved.value().hostPath;
  identity_ = std::make_unique<FileTable::Identity>(FileTable::Identity{host::identityOf(path_)});
  canonical_ = followLinks(path_);
  // Another name of the same file that no link explains is a hard link,
  // which only a file with more than one link can have.
  std::error_code error;
  hardLinked_ = fs::is_regular_file(path_, error) && fs::hard_link_count(path_, error) > 1 && !error;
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
  std::error_code error;
  return fs::equivalent(path_, path, error) && !error;
}

std::string SameFileTest::canonicalOf(const std::string& path, bool absent) {
  std::error_code error;
  if (!absent && fs::is_symlink(fs::symlink_status(path, error))) return followLinks(path);
  const fs::path host(path);
  const std::string folder = host.parent_path().string();
  if (!folderSeen_ || folder != folder_) {
    folder_ = folder;
    folderCanonical_ = followLinks(host.parent_path());
    folderSeen_ = true;
  }
  if (folderCanonical_.empty()) return {};
  return (fs::path(folderCanonical_) / host.filename()).string();
}

}  // namespace kvx
