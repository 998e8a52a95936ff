#include "kvx-run/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "text/environment.h"

namespace kvx::run {
namespace {

// A whole decimal number from `low` to `high`, or false.
bool parseNumber(const char* text, long low, long high, int& value) {
  // A null text counts as no number, so coresToUse can pass in what getenv returns for an unset
  // variable.
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  // strtol reports overflow through errno and does not clear it on success, so a stale error would
  // reject a good number.
  errno = 0;
  const long number = std::strtol(text, &end, 10);
  // The range is checked while the number is still a long, so the cast below cannot change it.
  // strtol skips leading spaces and takes a sign; callers that want bare digits ask allDigits
  // first. On failure `value` keeps what it had.
  if (errno != 0 || *end != '\0' || number < low || number > high) return false;
  value = static_cast<int>(number);
  return true;
}

// Keeps out what strtol would let through, such as " 7" or "+7". The length is not limited:
// "99999" passes here and fails on parseNumber's range.
bool allDigits(const char* text) {
  if (text == nullptr || *text == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}

// The upper bound for both -j and coresToUse. The message for a bad -j spells the number out, so
// the two change together.
constexpr int kMostJobs = 1024;

// A whole number of seconds or a decimal fraction ("2.5"), above 0.
bool parseSeconds(const char* text, double& seconds) {
  // Asking for a digit first rules out signs, leading spaces, "inf" and "nan", which strtod
  // accepts. It also means ".5" must be written "0.5".
  if (text == nullptr || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  // `seconds` is written before the checks, so after a false return it may hold a rejected value.
  seconds = std::strtod(text, &end);
  return errno == 0 && *end == '\0' && seconds > 0 && seconds < 1e9;
}

// "N" (1 to 999) or "N%" (1 to 100) into `halt`.
bool parseHaltCount(const std::string& text, Halt& halt) {
  const bool share = !text.empty() && text.back() == '%';
  const std::string digits = share ? text.substr(0, text.size() - 1) : text;
  int number = 0;
  if (!allDigits(digits.c_str()) || !parseNumber(digits.c_str(), 1, share ? 100 : 999, number)) {
    return false;
  }
  halt.count = share ? 0 : number;
  halt.percent = share ? number : 0;
  return true;
}

enum LongOnly {
  kCommand = 256, kLogDir, kScratchDir, kResume, kList, kFrame, kFrames, kHelp, kVersion, kDepends,
  kClaimTimeout, kRetries, kTimeout, kHalt, kJobLog, kDryRun, kControl,
  kNoWait, kStale
};

}  // namespace

bool parseHalt(const std::string& text, Halt& halt) {
  if (text == "never") {
    halt = Halt{HaltOn::never};
    return true;
  }
  const size_t comma = text.find(',');
  const size_t equals = text.find('=');
  if (comma == std::string::npos || equals == std::string::npos || equals < comma) return false;
  const std::string when = text.substr(0, comma);
  const std::string what = text.substr(comma + 1, equals - comma - 1);
  Halt parsed;
  if (when == "soon") {
    parsed.when = HaltWhen::soon;
  } else if (when == "now") {
    parsed.when = HaltWhen::now;
  } else {
    return false;
  }
  if (what == "fail") {
    parsed.on = HaltOn::failures;
  } else if (what == "success") {
    parsed.on = HaltOn::successes;
  } else if (what == "done") {
    parsed.on = HaltOn::ends;
  } else {
    return false;
  }
  if (!parseHaltCount(text.substr(equals + 1), parsed)) return false;
  halt = parsed;
  return true;
}

int coresToUse() {
  int cores = 0;
  const std::string slurm = environmentOr("SLURM_CPUS_ON_NODE", "");
  if (!parseNumber(slurm.c_str(), 1, kMostJobs, cores)) {
    cores = static_cast<int>(std::thread::hardware_concurrency());
  }
  return cores < 1 ? 1 : cores > kMostJobs ? kMostJobs : cores;
}

// Reads one item between commas per round and sets its frames. After a false return `frames` may
// already hold the items before the bad one, so the caller must not use it.
bool parseFrameList(const std::string& text, FrameSet& frames) {
  frames.reset();
  size_t at = 0;
  while (true) {
    const size_t comma = text.find(',', at);
    // Without a further comma, npos as the length takes the rest of the text. An empty item, as in
    // "1,,5" or after a trailing comma, fails on allDigits below.
    const std::string item = text.substr(at, comma == std::string::npos ? comma : comma - at);
    // Only the first dash splits the item: "1-2-3" gives "1" and "2-3", and the second part is
    // refused for not being all digits.
    const size_t dash = item.find('-');
    int first = 0;
    int last = 0;
    if (dash == std::string::npos) {
      if (!allDigits(item.c_str()) || !parseNumber(item.c_str(), 1, 999, first)) return false;
      last = first;
    } else {
      const std::string from = item.substr(0, dash);
      const std::string to = item.substr(dash + 1);
      // A lone "-" would otherwise mean all frames from 1 to 999.
      if (from.empty() && to.empty()) return false;
      if (from.empty()) {
        first = 1;
      } else if (!allDigits(from.c_str()) || !parseNumber(from.c_str(), 1, 999, first)) {
        return false;
      }
      if (to.empty()) {
        last = 999;
      } else if (!allDigits(to.c_str()) || !parseNumber(to.c_str(), 1, 999, last)) {
        return false;
      }
      // A backward range such as "12-9" is an error, not an empty range.
      if (first > last) return false;
    }
    // Both ends lie within 1 to 999, so set stays inside the 1000 bits. Overlapping items just set
    // the same bit again.
    for (int frame = first; frame <= last; ++frame) frames.set(static_cast<size_t>(frame));
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

bool logsByDefault(const Options& options, bool progressBar) {
  return !options.verbose && (options.jobs > 1 || progressBar);
}

const char* usageText() {
  return "Usage: kvx-run [OPTION]... BATCHFILE [START [STOP]]\n"
         "Render the frames of a batch file that kvx wrote, the way a DOS command\n"
         "interpreter runs it, in the current folder.\n"
         "\n"
         "  -j, --jobs[=N]      render N frames at once (default 1; 0, or no N, for\n"
         "                      one a core, SLURM_CPUS_ON_NODE inside Slurm)\n"
         "  -C, --directory DIR run in DIR, the folder where kvx wrote the batch file\n"
         "      --command TEXT  run TEXT for every frame instead of the batch file's\n"
         "                      command; {frame}, {ext}, {file} and {var} stand for the\n"
         "                      frame number, its three digits, the frame file and the\n"
         "                      variable file\n"
         "      --log-dir DIR   write each frame's command output to DIR/frame-NNN.log\n"
         "                      (default .kvx-run/logs/BATCHFILE with -j N or the\n"
         "                      progress bar, else straight through)\n"
         "  -v, --verbose       send the commands' output straight through, not to\n"
         "                      the default logs\n"
         "      --scratch-dir DIR  make the frames' scratch folders in DIR (default\n"
         "                      $TMPDIR, else /tmp): node-local storage\n"
         "  -k, --keep-going    render the other frames after a frame failed\n"
         "      --halt WHEN     never (as -k), or soon,fail=N: no new frame after N\n"
         "                      failed (the default soon,fail=1); now,... stops the\n"
         "                      running frames too; success=N counts rendered frames,\n"
         "                      done=N frames ended either way; N% is a share of\n"
         "                      the frames asked for\n"
         "      --retries N     run a failed frame again, up to N more times\n"
         "      --timeout SECS  stop a frame's command after SECS seconds (SIGTERM,\n"
         "                      then SIGKILL) and count the frame as failed; N% for\n"
         "                      N percent of the median time of the frames rendered\n"
         "                      so far (no limit before the first)\n"
         "      --resume        skip frames rendered from the same frame file, command\n"
         "                      and dependencies whose outputs are unchanged\n"
         "      --depends FILE  a file every frame depends on (repeatable)\n"
         "      --claim-timeout SECS\n"
         "                      a frame's claim lapses when its holder has not\n"
         "                      renewed it for SECS (default 120, 0 for never)\n"
         "      --no-wait       skip a frame another process holds (exit status 3)\n"
         "                      instead of waiting for it\n"
         "      --joblog FILE   write a line per frame, as GNU parallel's --joblog\n"
         "      --dry-run       print for each frame a line that sh runs to render it;\n"
         "                      run nothing\n"
         "      --stale         render a batch file older than its control or source\n"
         "                      file as it is\n"
         "      --control FILE  the control file that wrote the batch file (default:\n"
         "                      its name with .KVX beside it), whose COMMAND= gives\n"
         "                      the command in the case it was typed\n"
         "      --list          print the frames that would render, one a line\n"
         "      --frame N       render frame N only\n"
         "      --frames LIST   render only the frames of LIST: 7, 1,5,9-12, 30- or -12\n"
         "      --help          print this help and exit\n"
         "      --version       print the version and exit\n"
         "\n"
         "START and STOP are the batch file's own arguments (JUMP_START=ON).\n"
         "Exit status: 0 when every frame asked for rendered (or --halt success=N\n"
         "was reached), 1 when a frame failed, 2 for a usage error or a file kvx-run\n"
         "cannot run, 3 when a frame another process held was not rendered\n"
         "(--no-wait), 128+N after signal N (130 for Ctrl-C).\n";
}

ParsedOptions parseOptions(int argc, char** argv, int cores) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  static const option kLong[] = {
      {"jobs", optional_argument, nullptr, 'j'},
      {"directory", required_argument, nullptr, 'C'},
      {"keep-going", no_argument, nullptr, 'k'},
      {"command", required_argument, nullptr, kCommand},
      {"log-dir", required_argument, nullptr, kLogDir},
      {"scratch-dir", required_argument, nullptr, kScratchDir},
      {"resume", no_argument, nullptr, kResume},
      {"list", no_argument, nullptr, kList},
      {"frame", required_argument, nullptr, kFrame},
      {"frames", required_argument, nullptr, kFrames},
      {"depends", required_argument, nullptr, kDepends},
      {"claim-timeout", required_argument, nullptr, kClaimTimeout},
      {"no-wait", no_argument, nullptr, kNoWait},
      {"stale", no_argument, nullptr, kStale},
      {"retries", required_argument, nullptr, kRetries},
      {"timeout", required_argument, nullptr, kTimeout},
      {"halt", required_argument, nullptr, kHalt},
      {"joblog", required_argument, nullptr, kJobLog},
      {"dry-run", no_argument, nullptr, kDryRun},
      {"control", required_argument, nullptr, kControl},
      {"verbose", no_argument, nullptr, 'v'},
      {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };
  optind = 1;
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, ":j::kvC:", kLong, nullptr)) != -1) {
    switch (c) {
      case 'j': {
        // As make takes it: "-j 4" as well as "-j4", and a bare -j.
        const char* value = optarg;
        if (value == nullptr && optind < argc && allDigits(argv[optind])) value = argv[optind++];
        if (value == nullptr) {
          o.jobs = cores;
        } else if (!parseNumber(value, 0, kMostJobs, o.jobs)) {
          parsed.error = "-j needs a number of jobs from 0 (one a core) to 1024";
        } else if (o.jobs == 0) {
          o.jobs = cores;
        }
        break;
      }
      case 'C':
        o.folder = optarg;
        if (o.folder.empty()) parsed.error = "-C needs a folder";
        break;
      case 'k':
        o.halt = Halt{HaltOn::never};
        break;
      case 'v':
        o.verbose = true;
        break;
      case kCommand:
        o.commandGiven = true;
        o.command = optarg;
        break;
      case kScratchDir:
        o.scratchFolder = optarg;
        if (o.scratchFolder.empty()) parsed.error = "--scratch-dir needs a folder";
        break;
      case kLogDir:
        o.logFolder = optarg;
        if (o.logFolder.empty()) parsed.error = "--log-dir needs a folder";
        break;
      case kResume:
        o.resume = true;
        break;
      case kList:
        o.list = true;
        break;
      case kFrame:
        o.frameRange = o.singleFrame = true;
        if (*optarg == '\0') {
          // What "--frame $SLURM_ARRAY_TASK_ID" gives outside an array job.
          parsed.error = "--frame was given an empty value (is $SLURM_ARRAY_TASK_ID unset?); "
                         "it needs a frame number from 1 to 999";
        } else if (!allDigits(optarg) || !parseNumber(optarg, 1, 999, o.firstFrame)) {
          parsed.error = "--frame needs a frame number from 1 to 999";
        }
        o.frames.reset();
        o.frames.set(static_cast<size_t>(o.firstFrame));
        break;
      case kFrames:
        o.frameRange = true;
        o.singleFrame = false;
        o.framesText = optarg;
        if (!parseFrameList(optarg, o.frames)) {
          parsed.error = "--frames needs a list of frames from 1 to 999, such as 7, 1,5,9-12, "
                         "30- or -12";
        }
        break;
      case kDepends:
        o.depends.push_back(optarg);
        if (o.depends.back().empty()) parsed.error = "--depends needs a file";
        break;
      case kClaimTimeout: {
        int seconds = 0;
        if (!allDigits(optarg) || !parseNumber(optarg, 0, 2000000000, seconds)) {
          parsed.error = "--claim-timeout needs a number of seconds (0 for none)";
        }
        o.claimTimeout = seconds;
        break;
      }
      case kNoWait:
        o.noWait = true;
        break;
      case kStale:
        o.stale = true;
        break;
      case kRetries:
        if (!allDigits(optarg) || !parseNumber(optarg, 0, 100, o.retries)) {
          parsed.error = "--retries needs a number from 0 to 100";
        }
        break;
      case kTimeout: {
        // "200%": a share of the median time of the frames rendered so far.
        std::string text = optarg;
        const bool share = !text.empty() && text.back() == '%';
        if (share) text.pop_back();
        double value = 0;
        if (!parseSeconds(text.c_str(), value)) {
          parsed.error = "--timeout needs a number of seconds above 0, or a share of the "
                         "median frame time such as 200%";
        }
        o.timeout = share ? 0 : value;
        o.timeoutPercent = share ? value : 0;
        break;
      }
      case kHalt:
        if (!parseHalt(optarg, o.halt)) {
          parsed.error = "--halt needs never, or soon or now with ,fail=N ,success=N or ,done=N "
                         "(N from 1 to 999, or 1% to 100%)";
        }
        break;
      case kJobLog:
        o.jobLog = optarg;
        if (o.jobLog.empty()) parsed.error = "--joblog needs a file";
        break;
      case kDryRun:
        o.dryRun = true;
        break;
      case kControl:
        o.controlFile = optarg;
        if (o.controlFile.empty()) parsed.error = "--control needs a file";
        break;
      case kHelp:
        parsed.help = true;
        break;
      case kVersion:
        parsed.version = true;
        break;
      case ':':
        parsed.error = std::string("option ") + argv[optind - 1] + " needs a value";
        break;
      default:
        parsed.error = std::string("unknown option ") + argv[optind - 1];
        break;
    }
    if (!parsed.error.empty()) return parsed;
  }
  if (parsed.help || parsed.version) return parsed;
  // Options may stand before or after the batch file ("--" ends them); the
  // words that are not options are the batch file and its arguments.
  int given = 0;
  for (int i = optind; i < argc; ++i) {
    const std::string word = argv[i];
    if (o.batchFile.empty()) {
      o.batchFile = word;
    } else if (given < 2) {
      o.arguments[given++] = word;
    } else {
      parsed.error = "too many arguments: the batch file takes at most START and STOP";
      return parsed;
    }
  }
  if (o.batchFile.empty()) parsed.error = "no batch file given";
  return parsed;
}

}  // namespace kvx::run
