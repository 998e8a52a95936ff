// --dry-run's lines. Each frame gets one shell line that does what the run
// does for it: enter the animation folder, put the frame file in place as
// the variable file, and run the frame's command with the frame's names in
// its environment. Read by sh in order, the lines render what the run
// would; whatever a line cannot do (the upper-case names the run's
// scratch folder also has, the files a frame depends on) is said in "#"
// comments above it.
#pragma once

#include <string>
#include <string_view>

namespace kvx::run {

struct DryRunFrame {
  int frame = 0;
  std::string folder;      // the animation folder, absolute
  std::string putInPlace;  // shell words that fill the variable file (frame_source.h)
  std::string frameFile;   // the frame file as KVX_FILE gives it
  std::string variable;    // the variable file, relative to the folder
  std::string command;     // the command as it runs
};

// "cd FOLDER && cp -- ANIM.007 ANIM.VAR && KVX_FRAME=7 ... COMMAND", with a
// line end. A command that is one plain simple command stands as it is;
// any other is given to sh -c whole, as the run gives it.
std::string dryRunLine(const DryRunFrame& frame);

// Whether `command` holds only words sh takes as they are (no quotes,
// operators, expansions or globs), so that the frame's names may stand
// before it as assignments.
bool plainCommand(std::string_view command);

}  // namespace kvx::run
