// A frame's scratch folder: a mirror of the animation folder in which the
// frame's command runs, so that frames rendering at once never share a
// variable file.
//
// Every entry of the animation folder is a symbolic link in the mirror,
// under its own name and under its upper-case name (the command text is
// upper case, the files on disk need not be). The variable file is a real
// file of the mirror, as is every folder on its way. What the command
// leaves in the mirror that is not one of those links is its output, which
// outputs() lists for moving back. The mirror's links are relative, so a
// folder shared over a network works from every host that mounts it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace kvx::run {

// The folder, inside the animation folder, where kvx-run keeps its state.
inline constexpr char kStateFolder[] = ".kvx-run";

struct Scratch {
  std::string path;          // absolute
  std::string variableFile;  // absolute path of the variable file in it

  // One mirrored folder: the scratch folder itself, then each folder on
  // the variable file's way.
  struct Level {
    std::string relative;                        // "" or "SUB/" ...
    std::map<std::string, std::string> links;    // link name to the entry it stands for
    std::map<std::string, std::string> targets;  // link name to its link text
    std::set<std::string> own;                   // names kvx-run made real
  };
  std::vector<Level> levels;
};

// A file the command left in the scratch folder, and its name in the
// animation folder (both relative to their folders).
struct Output {
  std::string from;
  std::string to;
};

// Makes a scratch folder under `animationFolder`/.kvx-run/scratch for
// `frame`, mirroring the animation folder, with the variable file (its path
// relative to the animation folder, as the host names it) made empty. The
// entries named in `leaveOut` (relative paths: other frames' outputs) are
// not mirrored, so that a frame writing one of them makes a file of its own.
// False with `error` set on failure.
bool makeScratch(const std::string& animationFolder, int frame,
                 const std::string& variableRelative, const std::set<std::string>& leaveOut,
                 Scratch& scratch, std::string& error);

// What the command created or replaced. A file that the command wrote
// through its link (one that was in the animation folder already) is
// written in place and is no output here.
std::vector<Output> outputs(const Scratch& scratch);

// Removes the scratch folder and everything in it (links, never their
// targets).
void removeScratch(const Scratch& scratch);

}  // namespace kvx::run
