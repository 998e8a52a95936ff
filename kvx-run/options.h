// kvx-run's command line: options, the batch file and its own arguments.
#pragma once

#include <array>
#include <string>

namespace kvx::run {

struct Options {
  std::string batchFile;
  std::array<std::string, 9> arguments;  // the batch file's %1 to %9
  int jobs = 1;
  bool commandGiven = false;
  std::string command;   // --command TEXT
  std::string logFolder; // --log-dir DIR, empty for none
  bool keepGoing = false;
  bool resume = false;
  bool list = false;
  bool frameRange = false;  // --frame or --frames was given
  bool singleFrame = false; // --frame: the frame must be one the batch file renders
  int firstFrame = 0;
  int lastFrame = 0;
};

struct ParsedOptions {
  Options options;
  bool help = false;
  bool version = false;
  std::string error;  // a usage error, without the program name
};

ParsedOptions parseOptions(int argc, char** argv);

// The --help text.
const char* usageText();

}  // namespace kvx::run
