// Links on the host, through the standard library's file system layer,
// which both hosts share.
#include <filesystem>
#include <system_error>

#include "text/host/host.h"

namespace kvx::host {

namespace fs = std::filesystem;

bool isSymbolicLink(const std::string& path) {
  std::error_code error;
  return fs::is_symlink(fs::symlink_status(path, error));
}

bool hasOtherLinks(const std::string& path) {
  // On an error hard_link_count gives the largest value, which would pass as above 1; the last
  // test turns that into false.
  std::error_code error;
  return fs::is_regular_file(path, error) && fs::hard_link_count(path, error) > 1 && !error;
}

std::string followLinks(const std::string& path) {
  std::error_code error;
  fs::path followed = path;
  for (int depth = 0; depth < 8 && fs::is_symlink(fs::symlink_status(followed, error)); ++depth) {
    const fs::path target = fs::read_symlink(followed, error);
    if (error) break;
    // A relative target counts from the link's own folder: "d/a" holding "b" leads to "d/b".
    followed = target.is_absolute() ? target : followed.parent_path() / target;
  }
  // This call sets `error` anew, so a failed read_symlink above does not by itself make the result
  // empty.
  const fs::path canonical = fs::weakly_canonical(followed, error);
  return error ? std::string() : canonical.string();
}

}  // namespace kvx::host
