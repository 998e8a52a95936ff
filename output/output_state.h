// What the output steps share for one run: the open files (which keep the
// run's inputs from every output), the console and the fault status.
#pragma once

#include <string>

#include "output/substitute.h"
#include "output/template_plan.h"
#include "text/fault.h"
#include "text/hints.h"

namespace kvx {

class Console;
class FileTable;

// Channel numbers of the run's files.
constexpr int kSourceChannel = 1;
constexpr int kFrameChannel = 2;
constexpr int kBatchChannel = 3;

struct OutputState {
  FileTable& files;
  Console& console;
  FaultStatus& faults;
  // Working storage reused from frame to frame on the frame-file path.
  MarkerSet markers;
  std::string line;
  TemplatePlan plan{};
  // Where the hints go; none when unset.
  const Hints* hints = nullptr;
};

}  // namespace kvx
