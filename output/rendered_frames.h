// Which frames a run renders: the one rule for the frame loop, the parts of
// the batch file that must name exactly those frames before the loop has
// run, and kvx-check.
//
// Frames 1, 1+skip, 1+2*skip ... are selected, counted from frame 1 (every
// frame when skip is below 1), and a selected frame is rendered when it
// lies within the start and stop frames.
#pragma once

#include "control/settings.h"

namespace kvx {

bool isRenderedFrame(const RunSettings& settings, int frame);

// The first rendered frame, or 0 when the run renders none.
int firstRenderedFrame(const RunSettings& settings);

}  // namespace kvx
