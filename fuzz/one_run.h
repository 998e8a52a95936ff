// One whole run of the program on a generated control file and source file.
//
// An input is split at its first 0xFF byte: the bytes before it are the
// control file F.KVX, the bytes after it the source file F.000 (empty when
// the input holds no 0xFF). Each input runs in a fresh folder, as the
// program's own process would (command tail "F", COMSPEC naming /bin/true
// so that ZIP=ON starts no real archiver, standard input empty), and is
// then checked against what every run must keep:
//   - the exit status is 0;
//   - the console ends with a complete line, and that line is the
//     completion message, a run-bound "ERROR: " message, or a diagnostic
//     under its "ERROR, LINE" heading;
//   - the control file, and the source file unless a .000= command may
//     have named another one, are unchanged;
//   - no file is left open.
// The run finishing at all is watched by the caller (a time limit).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::fuzz {

struct Sandbox {
  std::string box;         // the folder whose "RUN" subfolder each input gets
  std::string home;        // the folder to return to after each input
  // Writes outside `box` and `writable` are refused, and the runs write in
  // `box` only: they run in a view of their own (see makeRunView).
  bool confined = false;
  bool ownsRoot = false;   // the scratch root was made by this process
  std::string root;        // holds `box`; shared by the processes of one session
};

// What a process of a fuzzing session does: run inputs, or start the
// processes that do (libFuzzer's -jobs, -workers and -fork), which make
// their boxes in the scratch root.
enum class Role : uint8_t { runsInputs, startsWorkers };

// Prepares this process for running inputs: standard input from /dev/null,
// COMSPEC, a scratch root (KVX_FUZZ_SCRATCH, or a new folder under /tmp
// that child processes inherit through that variable), a box of its own in
// it, and write confinement to `writable` and the process's own box (the
// whole root for one that starts workers). So an input that names another
// process's box (the shared corpus spreads such paths) cannot reach the
// files of the run going on there, and one that names the fuzzing engine's
// folders (`writable`) cannot write there: the runs see them read-only.
Sandbox prepareProcess(const std::vector<std::string>& writable, Role role = Role::runsInputs);

// Empties the box and removes it where it can (a confined process cannot:
// the box lies in the sealed root). A scratch root that this process made
// is removed when the process has ended.
void tidyUp(const Sandbox& sandbox);

// Runs one input; returns an empty text when every check holds, otherwise
// what was broken. An input that could name a path outside its folder is
// not run when the process is not confined.
std::string runOne(const Sandbox& sandbox, std::string_view input);
// The same, and after a run that completed, `alsoCheck` on the run's
// folder before it is emptied.
using FolderCheck = std::function<std::string(const std::string& folder)>;
std::string runOne(const Sandbox& sandbox, std::string_view input, const FolderCheck& alsoCheck);

// What a target checks of one input: empty when every check holds,
// otherwise what was broken. runOne is the whole-run target's.
using InputCheck = std::string (*)(const Sandbox& sandbox, std::string_view input);

// The two files of an input.
struct Split {
  std::string_view control;
  std::string_view source;
};
Split splitInput(std::string_view input);

// For the other whole-program targets: empties the box and writes the two
// files, F.KVX and F.000, into a new folder `name` in it; sets `folder` to
// its path. Empty when done, otherwise what failed.
std::string makeRunFolder(const Sandbox& sandbox, const Split& files, const std::string& name,
                          std::string& folder);

}  // namespace kvx::fuzz
