// Where a frame block's names lead in the animation folder (the current
// folder): its frame file's bytes, copied or taken out of the archive with
// Info-ZIP's unzip, and the place of its variable file. Names follow kvx's
// own rules: "\" or "/" between parts, each part found ignoring case.
#pragma once

#include <set>
#include <string>

#include "kvx-run/batch_script.h"

namespace kvx::run {

// The bytes the block puts into the variable file. False with `error` set
// when the frame file (or the archive, or the file in it) cannot be read.
bool frameBytes(const FrameBlock& block, std::string& bytes, std::string& error);

// The shell words that put the block's frame file in place as the variable
// file `variable` (relative to `animationFolder`), run in that folder:
// "cp -- ANIM.007 ANIM.VAR", or "unzip -p -C ANIM.ZIP ANIM.007 > ANIM.VAR"
// for a frame in the archive, names as found on disk. False with `error`
// set when the frame file or the archive is not found.
bool putInPlaceWords(const FrameBlock& block, const std::string& animationFolder,
                     const std::string& variable, std::string& words, std::string& error);

// The variable file's host path relative to `animationFolder`. False with
// `error` set when its folder is missing or it lies outside the folder.
bool variableFilePath(const FrameBlock& block, const std::string& animationFolder,
                      std::string& relative, std::string& error);
// The same, a name of the folder itself looked up in `entries` (the
// folder's entries, listed once for the task) rather than by listing the
// folder again: the entry of that spelling, else the first in name order
// that is the same ignoring case, else a new file's name. Any other name
// is looked up as above.
bool variableFilePath(const FrameBlock& block, const std::string& animationFolder,
                      const std::set<std::string>& entries, std::string& relative,
                      std::string& error);

}  // namespace kvx::run
