#include "kvx-run/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>

namespace kvx::run {
namespace {

// A whole decimal number from `low` to `high`, or false.
bool parseNumber(const char* text, long low, long high, int& value) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || number < low || number > high) return false;
  value = static_cast<int>(number);
  return true;
}

enum LongOnly { kCommand = 256, kLogDir, kResume, kList, kFrame, kFrames, kHelp, kVersion };

}  // namespace

const char* usageText() {
  return "Usage: kvx-run [OPTION]... BATCHFILE [START [STOP]]\n"
         "Render the frames of a batch file that kvx wrote, the way a DOS command\n"
         "interpreter runs it, in the current folder.\n"
         "\n"
         "  -j, --jobs N        render N frames at once (default 1)\n"
         "      --command TEXT  run TEXT for every frame instead of the batch file's\n"
         "                      command; {frame}, {ext}, {file} and {var} stand for the\n"
         "                      frame number, its three digits, the frame file and the\n"
         "                      variable file\n"
         "      --log-dir DIR   write each frame's command output to DIR/frame-NNN.log\n"
         "  -k, --keep-going    render the other frames after a frame failed\n"
         "      --resume        skip frames already rendered from the same frame file\n"
         "      --list          print the frames that would render, one a line\n"
         "      --frame N       render frame N only\n"
         "      --frames A-B    render only the frames from A to B\n"
         "      --help          print this help and exit\n"
         "      --version       print the version and exit\n"
         "\n"
         "START and STOP are the batch file's own arguments (JUMP_START=ON).\n"
         "Exit status: 0 when every frame asked for rendered, 1 when a frame failed,\n"
         "2 for a usage error or a file kvx-run cannot run, 130 when interrupted.\n";
}

ParsedOptions parseOptions(int argc, char** argv) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  static const option kLong[] = {
      {"jobs", required_argument, nullptr, 'j'},
      {"keep-going", no_argument, nullptr, 'k'},
      {"command", required_argument, nullptr, kCommand},
      {"log-dir", required_argument, nullptr, kLogDir},
      {"resume", no_argument, nullptr, kResume},
      {"list", no_argument, nullptr, kList},
      {"frame", required_argument, nullptr, kFrame},
      {"frames", required_argument, nullptr, kFrames},
      {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };
  optind = 1;
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, ":j:k", kLong, nullptr)) != -1) {
    switch (c) {
      case 'j':
        if (!parseNumber(optarg, 1, 1024, o.jobs)) {
          parsed.error = "-j needs a number of jobs from 1 to 1024";
        }
        break;
      case 'k':
        o.keepGoing = true;
        break;
      case kCommand:
        o.commandGiven = true;
        o.command = optarg;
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
        if (!parseNumber(optarg, 1, 999, o.firstFrame)) {
          parsed.error = "--frame needs a frame number from 1 to 999";
        }
        o.lastFrame = o.firstFrame;
        break;
      case kFrames: {
        o.frameRange = true;
        o.singleFrame = false;
        const std::string range = optarg;
        const size_t dash = range.find('-');
        if (dash == std::string::npos ||
            !parseNumber(range.substr(0, dash).c_str(), 1, 999, o.firstFrame) ||
            !parseNumber(range.substr(dash + 1).c_str(), 1, 999, o.lastFrame) ||
            o.firstFrame > o.lastFrame) {
          parsed.error = "--frames needs a range A-B of frames from 1 to 999, A not above B";
        }
        break;
      }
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
