// One run of the program, from the banner to "KVX run complete.".
//
// The run's order is fixed: banner (unless left out), argument, control file, parse, frame
// range, key order, start state, batch header, frame loop, batch trailer.
// Every way the run ends goes through the same end: open files are closed
// and nothing already written is deleted. The exit status is 0 for the
// usage text and a run that printed "KVX run complete.", 1 for a run that
// ended on an error, and 128 + the signal for a run that an interrupting
// signal ended (after "KVX run interrupted.").
#pragma once

#include <string_view>

#include "text/hints.h"

namespace kvx {

class Console;

enum class Banner { shown, leftOut };

// Runs the program on the command tail (the text after its name and its
// options) and returns the exit status.
int runKvx(std::string_view commandTail, Console& console, Banner banner = Banner::shown,
           Hints hints = {});

// The banner's lines, as the console shows them.
extern const char* const kBannerLines[];

}  // namespace kvx
