// What kvx-run refuses before any frame runs: a state folder reached
// through a symbolic link, a job log that would be written onto one of the
// run's inputs, and a batch file older than what it was made from. Each
// check gives the message to print (exit status 2), or nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kvx-run/env.h"

namespace kvx::run {

// The files a run reads, as host paths from the animation folder, with
// what each is called in a message ("the batch file", "the frame file
// ANIM.002").
struct RunInput {
  std::string path;
  std::string role;
};

// The state folder .kvx-run and each folder of it the run uses, refused
// when one is a symbolic link: "kvx-run: .kvx-run/claims/ANIM.BAT is a
// symbolic link; refusing to use it". Anyone who can write the shared
// folder could plant one, to make another user's run delete and rewrite
// that user's files.
std::optional<std::string> stateFolderLink(Env& env, const std::string& animationFolder,
                                           const std::string& batchName);

// --joblog onto an input of the run, by the file's identity (any spelling,
// symbolic or hard link): "kvx-run: ANIM.BAT: refusing to write the job log
// onto the batch file".
std::optional<std::string> jobLogOntoInput(const std::string& jobLog,
                                           const std::vector<RunInput>& inputs);

// A batch file older than a file it was made from (the control file, the
// source file): "kvx-run: ANIM.BAT is older than ANIM.KVX; run kvx again
// (or give --stale to render it as it is)". `shown` names the batch file,
// and each input's last path part names it.
std::optional<std::string> staleBatchFile(Env& env, const std::string& batchPath,
                                          const std::string& shown,
                                          const std::vector<std::string>& madeFrom);

}  // namespace kvx::run
