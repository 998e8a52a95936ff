#include "output/variable_file.h"

#include <filesystem>
#include <system_error>

#include "output/frame_context.h"
#include "output/frame_file.h"
#include "output/rendered_frames.h"
#include "text/files.h"
#include "text/host/host.h"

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

// Compares host paths with the variable file's. A run's frame files share
// one folder, whose links are followed once, not once per frame.
class VariableFileMatch {
 public:
  explicit VariableFileMatch(const std::string& path) : path_(path), canonical_(followLinks(path)) {
    // Another name of the same file that no link explains is a hard link,
    // which only a file with more than one link can have.
    std::error_code error;
    hardLinked_ =
        fs::is_regular_file(path_, error) && fs::hard_link_count(path_, error) > 1 && !error;
  }

  // The same resolved path, the same path once links are followed (a
  // linked folder, a link to the file), or the same file on disk (a hard
  // link).
  bool matches(const std::string& path) {
    if (path.empty()) return false;
    if (host::samePath(path_, path)) return true;
    if (!canonical_.empty()) {
      const std::string canonical = canonicalOf(path);
      if (!canonical.empty() && host::samePath(canonical_, canonical)) return true;
    }
    if (!hardLinked_) return false;
    std::error_code error;
    return fs::equivalent(path_, path, error) && !error;
  }

 private:
  std::string canonicalOf(const fs::path& path) {
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(path, error))) return followLinks(path);
    const fs::path folder = path.parent_path();
    if (folder != folder_) {
      folder_ = folder;
      folderCanonical_ = followLinks(folder);
    }
    if (folderCanonical_.empty()) return {};
    return (fs::path(folderCanonical_) / path.filename()).string();
  }

  std::string path_;       // resolved host path
  std::string canonical_;  // links followed
  bool hardLinked_ = false;
  fs::path folder_;  // the last folder looked at, and its canonical form
  std::string folderCanonical_;
};

bool resolvesTo(FileTable& files, VariableFileMatch& variable, const std::string& name,
                Purpose purpose) {
  Result<ResolvedName> resolved = files.resolve(name, purpose);
  return resolved.ok() && resolved.value().kind == ResolvedName::Kind::file &&
         variable.matches(resolved.value().hostPath);
}

}  // namespace

bool variableFileNamesAnInput(const RunSettings& settings, OutputState& out) {
  Result<ResolvedName> resolved = out.files.resolve(settings.variableFileName, Purpose::writing);
  if (!resolved.ok() || resolved.value().kind != ResolvedName::Kind::file) return false;
  VariableFileMatch variable(resolved.value().hostPath);

  if (resolvesTo(out.files, variable, settings.controlFileName, Purpose::reading)) return true;
  if (resolvesTo(out.files, variable, settings.sourceFileName, Purpose::reading)) return true;
  if (resolvesTo(out.files, variable, settings.batchFileName, Purpose::writing)) return true;
  for (int frame = firstRenderedFrame(settings); frame != 0 && frame <= settings.stopFrame;
       ++frame) {
    if (!isRenderedFrame(settings, frame)) continue;
    const FrameContext context = makeFrameContext(static_cast<int16_t>(frame));
    if (resolvesTo(out.files, variable, frameFileName(settings, context), Purpose::writing)) {
      return true;
    }
  }
  return false;
}

}  // namespace kvx
