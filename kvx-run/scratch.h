// A frame's scratch folder: a mirror of the animation folder in which the
// frame's command runs, so that frames rendering at once never share a
// variable file.
//
// Every entry of the animation folder is a symbolic link in the mirror,
// under its own name and under its upper-case name (the command text is
// upper case, the files on disk need not be). The variable file is a real
// file of the mirror, as is every folder on its way. What the command
// leaves in the mirror that is not one of those links is its output, which
// outputs() lists for moving back. A scratch folder whose outputs have
// moved back serves the next frame after refreshScratch(), which only makes
// the links that changed, so a large folder is not mirrored afresh for
// every frame. The links are relative, so a folder shared over a network
// works from every host that mounts it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace kvx::run {

// The folder, inside the animation folder, where kvx-run keeps its state.
inline constexpr char kStateFolder[] = ".kvx-run";

struct Scratch {
  std::string path;              // absolute
  std::string variableRelative;  // the variable file's path in it
  std::string variableFile;      // absolute path of the variable file

  // One mirrored folder: the scratch folder itself, then each folder on
  // the variable file's way.
  struct Level {
    std::string relative;                        // "" or "SUB/" ...
    std::string up;                              // from here back to the animation folder
    std::map<std::string, std::string> links;    // link name to the entry it stands for
    std::set<std::string> own;                   // names kvx-run made real, with their aliases
  };
  std::vector<Level> levels;
};

// A file the command left in the scratch folder, and its name in the
// animation folder (both relative to their folders).
struct Output {
  std::string from;
  std::string to;
};

// Makes a scratch folder under `animationFolder`/.kvx-run/scratch,
// mirroring the animation folder, with the variable file (its path relative
// to the animation folder, as the host names it) holding `variableBytes`.
// The entries named in `leaveOut` (relative paths: other frames' outputs)
// are not mirrored, so that a frame writing one of them makes a file of its
// own. False with `error` set on failure.
bool makeScratch(const std::string& animationFolder, const std::string& variableRelative,
                 const std::string& variableBytes, const std::set<std::string>& leaveOut,
                 Scratch& scratch, std::string& error);

// Brings a used scratch folder (its outputs moved back) up to date with the
// animation folder and `leaveOut`, and gives it the next frame's variable
// file. False when it cannot be used again.
bool refreshScratch(const std::string& animationFolder, const std::string& variableBytes,
                    const std::set<std::string>& leaveOut, Scratch& scratch, std::string& error);

// What the command created or replaced, in `found`. A file that the
// command wrote through its link (one that was in the animation folder
// already) is written in place and is no output here. False with `error`
// set when a folder of the scratch folder cannot be listed: what the frame
// made is then unknown.
bool outputs(const Scratch& scratch, std::vector<Output>& found, std::string& error);

// Removes the scratch folder and everything in it (links, never their
// targets).
void removeScratch(const Scratch& scratch);

}  // namespace kvx::run
