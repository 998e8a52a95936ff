// The frame loop: which frames are rendered, and the advance after each.
//
// Frames run from 1 to the stop frame, and those that isRenderedFrame
// selects are rendered (output/rendered_frames.h). Every frame, rendered or
// not, is followed by the advance of all variables, so a frame's values never
// depend on START or SKIP.
#pragma once

#include "control/settings.h"
#include "engine/variables.h"
#include "output/output_state.h"
#include "text/fault.h"

namespace kvx {

// Renders the selected frames (progress, frame file, batch block). Returns
// endRun when a frame's files or the archiver failed (the message is
// printed) or the run was interrupted (see interruptSignal).
Flow runFrameLoop(const RunSettings& settings, VariableTable& table, OutputState& out);

}  // namespace kvx
