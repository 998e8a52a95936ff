// What a batch file does for given arguments: walks its statements the way
// a DOS command interpreter runs them and records, in order, the frame
// blocks it reaches and the lines its echo commands print.
//
// Frames cannot change the flow (the interpreter does not look at a
// command's outcome), so the whole walk is made before anything renders.
// A GOTO to a label the file lacks ends the walk, as it ends a batch file;
// reaching a statement twice means the file would never end.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "kvx-run/batch_script.h"

namespace kvx::run {

struct PlanStep {
  int block = -1;     // a frame block to render, or -1
  std::string text;   // else a line the batch file prints
};

struct Plan {
  enum class End {
    finished,      // the walk left the file at its end
    missingLabel,  // a GOTO named a label the file does not hold
    loops,         // the walk came back to a statement
  };
  std::vector<PlanStep> steps;
  End end = End::finished;
  int line = 0;           // the GOTO that ended the walk
  std::string label;      // the label it named
  bool warned = false;    // the walk passed :WarningMsg (a start frame not in the file)
};

// `arguments` are %1 to %9; an argument not given is the empty text.
Plan planRun(const BatchScript& script, const std::array<std::string, 9>& arguments);

}  // namespace kvx::run
