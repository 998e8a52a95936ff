// How far a run is: a one-line bar on a terminal, redrawn in place, or one
// plain line per finished frame anywhere else.
#pragma once

#include <string>
#include <vector>

namespace kvx::run {

struct Counts {
  int total = 0;    // frames asked for
  int done = 0;     // rendered in this run
  int skipped = 0;  // already rendered (--resume)
  int failed = 0;
};

// "[#######-------]  12/24 frames  1 failed  0:01:23 elapsed  0:01:20 left",
// cut to `width` columns. The time left is estimated from the frames this
// run rendered; it is left out until one has.
std::string progressBar(const Counts& counts, double elapsedSeconds, int width);

// A duration as H:MM:SS.
std::string clockText(double seconds);

// Whether standard error takes the bar: a terminal whose TERM (`term`,
// nullptr when unset) can move the cursor. With TERM unset or "dumb" the
// progress is plain lines, as off a terminal.
bool barWanted(bool terminal, const char* term);

// Frame numbers in order, as ranges: "17-23, 30".
std::string frameRanges(std::vector<int> frames);

}  // namespace kvx::run
