// Writing one rendered frame's file.
//
// The source file is opened and read afresh, each line passed through the
// frame's markers (built-ins included) and written with a CR LF line end.
// A source file that cannot be opened, or a frame file that cannot be
// created, ends the run with its message; so does a frame file whose name
// is that of the control file, which is never overwritten. A failed write
// is trapped and silently loses the rest of that frame file.
#pragma once

#include "control/diagnostics.h"
#include "control/settings.h"
#include "engine/variables.h"
#include "output/frame_context.h"
#include "output/output_state.h"

namespace kvx {

// The frame file's name: the prefix followed by the frame extension.
std::string frameFileName(const RunSettings& settings, const FrameContext& frame);

Flow writeFrameFile(const FrameContext& frame, const RunSettings& settings,
                    const VariableTable& table, OutputState& out);

}  // namespace kvx
