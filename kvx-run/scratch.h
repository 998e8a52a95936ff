// The scratch folders in which frames run: one per job slot, each a mirror
// of the animation folder, so that frames rendering at once never share a
// variable file.
//
// Every entry of the animation folder is a symbolic link in the mirror,
// under its own name and under its upper-case name (the command text is
// upper case, the files on disk need not be). The variable file is a real
// file of the mirror, as is every folder on its way. What the command
// leaves in the mirror that is not one of those links is its output, which
// outputs() lists for moving back.
//
// The scratch folders lie under a folder of the run's own in the scratch
// root (node-local storage: $TMPDIR, /tmp, or --scratch-dir), with links
// that name the animation folder by its absolute path; nothing of them is
// on a shared folder. A slot's mirror is made once; between frames only
// what changed is mended. A FolderWatch tells what changed: entries added
// to or removed from the animation folder's folders, files written in
// them, and what the command made or removed in the slot. So neither the
// folder's size nor the frames already done add to a frame's cost. Where
// the host tells no changes, every frame lists the folders instead.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kvx::run {

// The folder, inside the animation folder, where kvx-run keeps its state.
inline constexpr char kStateFolder[] = ".kvx-run";

// A file the command left in the scratch folder, and its name in the
// animation folder (both relative to their folders).
struct Output {
  std::string from;
  std::string to;
};

// What becomes of a frame's scratch folder once the run is done with it.
enum class Release {
  reuse,   // free for a later frame
  remove,  // gone, with all in it
  keep,    // left on the disk as it is, for the user to look at
};

class ScratchSpace {
 public:
  // `root` is the scratch root; `animationFolder` absolute.
  ScratchSpace(std::string animationFolder, std::string root);
  ~ScratchSpace();
  ScratchSpace(const ScratchSpace&) = delete;
  ScratchSpace& operator=(const ScratchSpace&) = delete;

  // Makes the run's folder in the root and starts the watch.
  bool begin(std::string& error);
  // Whether changes are watched (else each frame lists its folders).
  bool watching() const;
  // How many slots the run will use at once: the first take builds them
  // all, side by side.
  void expect(size_t slots);

  // A slot ready for a frame whose variable file (its path relative to the
  // animation folder, as the host names it) holds `bytes`: a free one
  // brought up to date, else a new one.
  bool take(const std::string& variableRelative, const std::string& bytes, int& slot,
            std::string& error);
  // The slot's folder (absolute), where the command runs.
  const std::string& folder(int slot) const;
  // What the slot's command created or replaced. A file written through
  // its link (one that was in the animation folder already) is written in
  // place and is no output here: writesInPlace tells of it. False with
  // `error` set when what the frame made cannot be told.
  bool outputs(int slot, std::vector<Output>& found, std::string& error);
  // An output moved back under `name` (relative): no mirror shows it from
  // now on, so that a frame writing it makes a file of its own.
  void movedBack(const std::string& name);
  void release(int slot, Release how);

  // The files of the animation folder (relative names) written since the
  // last call, through links; `lost` when the host dropped changes, so
  // that some writes may be missing.
  void writesInPlace(std::vector<std::string>& names, bool& lost);

  // Removes the free slots, and the run's folder when nothing is kept.
  void end();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The scratch root: `given` (--scratch-dir) when not empty, else $TMPDIR,
// else /tmp.
std::string scratchRoot(const std::string& given);

}  // namespace kvx::run
