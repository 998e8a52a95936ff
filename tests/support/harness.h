// Runs the real kvx binary in a scratch folder and collects what it wrote.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/files.h"

namespace kvx::e2e {

using support::crlf;

// File name (relative, "/" between folders) to its bytes.
using Files = std::map<std::string, std::string>;

struct Outcome {
  std::string console;  // everything on standard output
  std::string errors;   // standard error, when the invocation captures it
  Files files;          // every file in the folder after the run
  int exitStatus = -1;
};

struct Invocation {
  // The program run: empty for the kvx of this build (or $KVX_PROGRAM).
  std::string program;
  std::vector<std::string> arguments;
  Files inputs;
  // Extra environment entries ("NAME=value"); COMSPEC is unset unless given.
  std::vector<std::string> environment;
  // Folders to create before the run (relative names).
  std::vector<std::string> folders;
  // Put the project's contrib/ folder first on PATH.
  bool withContribPath = false;
  // Folder (relative, created if needed) in which kvx is started.
  std::string workingFolder;
  // Files written like the inputs but executable: scripts standing in for
  // outside programs.
  Files programs;
  // Folder (relative) put first on PATH, before contrib/ and the system PATH.
  std::string pathFolder;
  // Bytes of address space the run may use (0: no limit beyond the system's).
  size_t addressSpaceLimit = 0;
  // Links made before the run, link name to target (both relative): hard
  // links of input files, symbolic links to anything.
  std::map<std::string, std::string> hardLinks;
  std::map<std::string, std::string> symbolicLinks;
  // FIFOs made before the run (relative names).
  std::vector<std::string> fifos;
  // Private full devices made before the run (relative names), with
  // support::makeFullDevice: a case using them first skips unless
  // support::scratchTakesFullDevices(). A device is collected as
  // "<device>".
  std::vector<std::string> fullDevices;
  // Sparse files made before the run: `head`, a hole up to `size` less the
  // tail's length, then `tail`. A file above 64 MiB after the run is
  // collected as "<N bytes>" rather than read.
  struct Sparse {
    std::string head;
    uint64_t size = 0;
    std::string tail;
  };
  std::map<std::string, Sparse> sparseFiles;
  // Run the program as a user without privileges (nobody) when the tests
  // run as root, so that file permissions hold for it; the folder is given
  // to that user first.
  bool unprivileged = false;
  // Files made read-only (relative names) before the run.
  std::vector<std::string> readOnly;
  // Signals the program starts with ignored (as under nohup).
  std::vector<int> ignoredSignals;
  // Descriptors of the program closed before it starts (0 to 2).
  std::vector<int> closedDescriptors;
  // When set, only this many bytes of standard output are read; then the
  // pipe's reading end is closed.
  long outputLimit = -1;
  // When set, `signal` is sent to the program once the file (relative
  // name) `signalWhenExists` exists.
  int signal = 0;
  std::string signalWhenExists;
  // Run the program where it was built, beside the build tree's bundled
  // folder (libexec/kvx, with the archiver commands). Otherwise a program
  // that has one beside it runs from a link in a folder of its own, so
  // that only PATH can give it an archiver, as on a machine without an
  // installation.
  bool withBundledFolder = false;
  // Keep standard error in Outcome::errors instead of passing it on.
  bool captureErrors = false;
  // Seconds after which a run that has not ended is killed (SIGALRM).
  unsigned timeLimit = 60;
};

Outcome run(const Invocation& invocation);

// A program started and left running, for a test that acts while it runs
// (signals it, starts a second one beside it): standard input from
// /dev/null, standard output and error to files of its own process number
// in `capture` (several may run at once), in a process group of its own,
// killed by SIGALRM once `timeLimit` seconds passed.
struct Launch {
  std::vector<std::string> argv;         // argv[0] is the program's path
  std::vector<std::string> environment;  // the whole environment, "NAME=value"
  std::string folder;                    // where it starts
  std::string capture;
  unsigned timeLimit = 120;
};
struct Finished {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + the signal that ended it
};
int startProgram(const Launch& launch);
// Waits for the program `startProgram` gave and takes its output files.
Finished finishProgram(int pid, const std::string& capture);
// Whether the scratch folders' file system keeps a hole of `size` bytes
// without allocating it (false: a sparse input would fill the disk).
bool holdsSparseFiles(uint64_t size);
// The common case: arguments and input files only.
Outcome run(const std::vector<std::string>& arguments, const Files& inputs);

// True when the program under test is the Windows build (KVX_PROGRAM names
// a wrapper for it and KVX_PROGRAM_HOST is "windows"): cases that rely on
// POSIX host behaviour skip then. run() itself reports a case that starts
// POSIX programs (programs, pathFolder, withContribPath, a COMSPEC entry) as
// skipped and runs it with the build of this host.
bool programIsWindows();

// The heading of a diagnostic about control-file line `line`, with the line
// end before it that ends the row of dots.
std::string heading(int line);

// The twelve banner lines with their line ends.
std::string banner();

// The console text of a run that reached the frame range: banner, "Parsing"
// and one dot per control-file line (on one row while they fit).
std::string parsingDots(int lines);

// The console text of a run from the banner to the frame loop: parsingDots,
// then the key sort with `sortDots` dots and the start state with one dot
// per variable, each on its own row.
std::string parsedRun(int lines, int sortDots, int variables);

// The frame loop's progress on a pipe, from the start of a row: "FRAME " and
// each frame's extension, two items per frame, laid out by the 80-column
// rule ("FRAME 001FRAME 002...").
std::string frameProgress(const std::vector<int>& frames);

// A message of console items from the start of a row, laid out by the
// 80-column rule, and its line end.
std::string message(std::initializer_list<std::string_view> pieces);

// The end of a complete run after the frame progress.
inline const char kRunComplete[] = "\r\nKVX run complete.\r\n";

// The exit status of a run that printed `console`: 0 when it ends with
// "KVX run complete.", 1 when it ended on an error.
inline int statusFor(std::string_view console) {
  return console.ends_with("KVX run complete.\r\n") ? 0 : 1;
}

}  // namespace kvx::e2e
