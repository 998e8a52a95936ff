// The shell command that renders one frame.
//
// The batch file's command text is upper case, since kvx upper-cases every
// control-file line: its program word is looked up on PATH ignoring case
// (POVRAY runs povray) and replaced by the program's path, so that a shell
// built-in of the same name cannot stand in for it. A --command text is the
// user's own and runs as written, with its {frame}, {ext}, {file} and {var}
// filled in.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "text/command_line.h"  // shellWord, which quotes {file} and {var}
#include "text/program_search.h"

namespace kvx::run {

// The batch file's command line with its program word found on `path` (by
// findProgram, so the bundled folder comes after PATH's folders); the
// text as it is when the word holds a "/" or "\" or no program matches.
// `found` keeps the words looked up so far (a PATH folder may hold
// thousands of entries), so a run looks each word up once.
std::string resolveProgramWord(const std::string& command, std::string_view path,
                               std::map<std::string, std::string>* found = nullptr);

// The --command text for one frame. Unknown {...} texts stay as they are.
std::string expandCommand(std::string_view text, int frame, const std::string& frameFile,
                          const std::string& variableFile);

}  // namespace kvx::run
