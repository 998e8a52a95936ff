// Writing one rendered frame's file.
//
// The source file is opened and read afresh, each line passed through the
// frame's markers (built-ins included) and written with a CR LF line end,
// the last one ending as the template does (output/last_line_end.h).
// The frame file is written beside its place and renamed into it once
// whole, so it is whole or absent. A source file that cannot be opened, or
// a frame file that cannot be created (the control file, the source file
// and the batch file among them, however named), ends the run with its
// message; so does a write that fails, which leaves no frame file.
#pragma once

#include "control/settings.h"
#include "engine/variables.h"
#include "output/frame_context.h"
#include "output/output_state.h"
#include "text/fault.h"

namespace kvx {

// The frame file's name: the prefix followed by the frame extension.
std::string frameFileName(const RunSettings& settings, const FrameContext& frame);

Flow writeFrameFile(const FrameContext& frame, const RunSettings& settings,
                    const VariableTable& table, OutputState& out);

}  // namespace kvx
