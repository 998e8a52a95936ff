// Which frames a run renders, for the parts of the batch file that must
// name exactly those frames before the frame loop has run.
//
// The frame loop selects frames 1, 1+skip, 1+2*skip ... (every frame when
// skip is below 1) and renders a selected frame that lies within the start
// and stop frames. These functions give the same answer without walking
// the loop.
#pragma once

#include "control/settings.h"

namespace kvx {

bool isRenderedFrame(const RunSettings& settings, int frame);

// The first rendered frame, or 0 when the run renders none.
int firstRenderedFrame(const RunSettings& settings);

}  // namespace kvx
