// kvx-run's command line: options, the batch file and its own arguments.
#pragma once

#include <array>
#include <bitset>
#include <string>
#include <vector>

namespace kvx::run {

// The frames that --frame and --frames pick, by number (1 to 999).
using FrameSet = std::bitset<1000>;

// What --halt counts: failed frames, rendered ones, or frames that ended
// either way; never for -k and --halt never.
enum class HaltOn { never, failures, successes, ends };
// What the halt does: no new frame starts (soon), or the running ones are
// stopped too (now).
enum class HaltWhen { soon, now };

struct Halt {
  HaltOn on = HaltOn::failures;
  HaltWhen when = HaltWhen::soon;
  int count = 1;    // frames, when percent is 0
  int percent = 0;  // of the frames asked for, from 1 to 100
};

struct Options {
  std::string batchFile;
  std::array<std::string, 9> arguments;  // the batch file's %1 to %9
  int jobs = 1;
  bool commandGiven = false;
  std::string command;   // --command TEXT
  std::string logFolder; // --log-dir DIR, empty for none
  std::string scratchFolder;  // --scratch-dir DIR, empty for $TMPDIR or /tmp
  std::string folder;    // -C DIR, empty for the current folder
  bool resume = false;
  bool list = false;
  bool frameRange = false;  // --frame or --frames was given
  bool singleFrame = false; // --frame: the frame must be one the batch file renders
  int firstFrame = 0;       // --frame's frame
  FrameSet frames;          // the frames picked, when frameRange
  std::string framesText;   // --frames as given, for messages
  std::vector<std::string> depends;  // --depends FILE, each time given
  long claimTimeout = 120;           // --claim-timeout SECONDS: a lease's life
  bool noWait = false;               // --no-wait: skip frames held elsewhere
  int retries = 0;                   // --retries N
  double timeout = 0;                // --timeout SECONDS, 0 for none
  double timeoutPercent = 0;         // --timeout N%: of the median frame time
  Halt halt;                         // --halt, -k
  std::string jobLog;                // --joblog FILE
  bool dryRun = false;               // --dry-run
  std::string controlFile;           // --control FILE
  bool stale = false;                // --stale: render a batch file older than its inputs
  bool verbose = false;              // -v, --verbose: the commands' output straight through
};

struct ParsedOptions {
  Options options;
  bool help = false;
  bool version = false;
  std::string error;  // a usage error, without the program name
};

// `cores` is what a job per core means (-j 0 or a bare -j).
ParsedOptions parseOptions(int argc, char** argv, int cores);

// The cores a run may use: SLURM_CPUS_ON_NODE inside a Slurm job (the cores
// it was given on this node), else the cores of the machine.
int coresToUse();

// The frames of a --frames list: "7", "1,5,9-12", "30-" (to 999) and "-12"
// (from 1). False when the text is no such list.
bool parseFrameList(const std::string& text, FrameSet& frames);

// The --halt forms: "never", and "soon" or "now" with ",fail=", ",success="
// or ",done=" and a count from 1 to 999 or a share from 1% to 100%. False
// when the text is none of them.
bool parseHalt(const std::string& text, Halt& halt);

// Whether the commands' output goes to the default log folder when no
// --log-dir is given: with more than one job, and with one job while the
// progress bar is shown (a terminal), so that the bar is never broken by a
// renderer's lines. --verbose sends it straight through instead.
bool logsByDefault(const Options& options, bool progressBar);

// The --help text.
const char* usageText();

}  // namespace kvx::run
