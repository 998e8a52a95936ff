// Runs the real kvx binary in a scratch folder and collects what it wrote.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::e2e {

// File name (relative, "/" between folders) to its bytes.
using Files = std::map<std::string, std::string>;

struct Outcome {
  std::string console;  // everything on standard output
  Files files;          // every file in the folder after the run
  int exitStatus = -1;
};

struct Invocation {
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
};

Outcome run(const Invocation& invocation);
// The common case: arguments and input files only.
Outcome run(const std::vector<std::string>& arguments, const Files& inputs);

// Lines joined, each followed by CR LF.
std::string crlf(std::initializer_list<std::string_view> lines);

// The twelve banner lines with their line ends.
std::string banner();

// The console text of a run that reached the frame range: banner, "Parsing"
// and one dot per control-file line (on one row while they fit).
std::string parsingDots(int lines);

}  // namespace kvx::e2e
