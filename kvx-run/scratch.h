// The scratch folders in which frames run: one per job slot, each a mirror
// of the animation folder, so that frames rendering at once never share a
// variable file.
//
// Every entry of the animation folder is a symbolic link in the mirror,
// under its own name and under its upper-case name (the command text is
// upper case, the files on disk need not be). The variable file is a real
// file of the mirror, as is every folder on its way. The files the frame
// names are copies of its own (view.h). What the command leaves in the
// mirror that is none of those links, and each copy it changed, is its
// output, which outputs() lists for moving back.
//
// The scratch folders lie under a folder of the run's own in the scratch
// root (node-local storage: $TMPDIR, /tmp, or --scratch-dir), with links
// that name the animation folder by its absolute path; nothing of them is
// on a shared folder. A slot's mirror is made once; between frames only
// what changed is mended. A FolderWatch tells what changed: entries added
// to or removed from the animation folder's folders, and what the command
// made, removed or wrote in its own slot, which no other process touches.
// So neither the folder's size nor the frames already done add to a
// frame's cost. Nothing is learnt from writes into the animation folder's
// files: they cannot be told from another process's. Where the host
// refuses a watch, every frame lists the folders instead.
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
  // Whether every change is watched: false once the host refused a watch
  // (then each frame lists its folders).
  bool watching() const;
  // The animation folder's own entries (but the state folder), listed once
  // for the task after its watch began, for the other users of a listing
  // (the dependencies, the variable file's lookup) to share; nullptr with
  // `error` set when it cannot be listed.
  const std::set<std::string>* entries(std::string& error);
  // How many slots the run will use at once: the first build makes them
  // all, side by side.
  void expect(size_t slots);
  // Builds the slots for frames with this variable file, before the first
  // frame, so that a watch the host refuses is known by then.
  bool build(const std::string& variableRelative, std::string& error);

  // A slot ready for a frame whose variable file (its path relative to the
  // animation folder, as the host names it) holds `bytes`: a free one
  // brought up to date, else a new one. Each of `names` that finds an
  // entry of the folder (commandNames and the frame's recorded outputs) is
  // a copy of the frame's own under that spelling.
  bool take(const std::string& variableRelative, const std::string& bytes,
            const std::vector<std::string>& names, int& slot, std::string& error);
  // The slot's folder (absolute), where the command runs.
  const std::string& folder(int slot) const;
  // What the slot's command created, replaced or changed of its copies.
  // A file written through a link (one of the folder the frame was given
  // no copy of) is written in place and is no output. False with `error`
  // set when what the frame made cannot be told.
  bool outputs(int slot, std::vector<Output>& found, std::string& error);
  // An output moved back under `name` (relative): no mirror shows it from
  // now on, so that a frame writing it makes a file of its own.
  void movedBack(const std::string& name);
  void release(int slot, Release how);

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
