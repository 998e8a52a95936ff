// What the output steps share for one run: the open files, the console, the
// fault status, and the resolved paths of the run's inputs, which no output
// may overwrite.
#pragma once

#include <string>

#include "output/substitute.h"
#include "output/template_plan.h"
#include "text/fault.h"

namespace kvx {

class Console;
class FileTable;

// Channel numbers of the run's files.
constexpr int kControlChannel = 1;
constexpr int kSourceChannel = 1;
constexpr int kFrameChannel = 2;
constexpr int kBatchChannel = 3;

struct OutputState {
  FileTable& files;
  Console& console;
  FaultStatus& faults;
  std::string controlFilePath;  // host path of the control file as opened
  // Working storage reused from frame to frame on the frame-file path.
  MarkerSet markers;
  std::string line;
  TemplatePlan plan{};
};

// True when `name` resolves to the host path `path` (a file name that the
// naming rules refuse resolves to nothing and so to no input).
bool namesFile(FileTable& files, const std::string& name, const std::string& path,
               bool forWriting);

}  // namespace kvx
