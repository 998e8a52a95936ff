// The batch file: header, one block per rendered frame, trailer.
//
// For each rendered frame the block puts the frame file in place as the
// variable file (copied, or taken out of the archive with ZIP=ON) and runs
// the frame's command line. With JUMP_START=ON the header dispatches on the
// batch file's first argument and the trailer holds the usage text and the
// end labels. With ZIP=ON the archiver is run after every block.
#pragma once

#include <string>

#include "control/diagnostics.h"
#include "control/settings.h"
#include "engine/variables.h"
#include "output/frame_context.h"
#include "output/output_state.h"

namespace kvx {

// Creates the batch file on its channel and writes the header. A variable
// file that names one of the run's inputs ends the run first, with "ERROR:
// Cannot use variable file ", before anything is written. A batch file
// that cannot be created, or whose name is that of the control file or the
// source file, ends the run with "ERROR: Cannot create batch file ".
// With JUMP_START=ON the header dispatches to rendered frames only.
Flow writeBatchHeader(const RunSettings& settings, OutputState& out);

// Writes the frame's block, then runs the archiver when ZIP=ON.
void writeFrameBlock(const FrameContext& frame, const RunSettings& settings,
                     const VariableTable& table, OutputState& out);

// Writes the closing lines (only with JUMP_START=ON).
void writeBatchTrailer(const RunSettings& settings, OutputState& out);

// The archiver's command for one frame file, with every name that holds a
// character outside letters, digits and . _ - ~ / quoted for /bin/sh. Empty
// when a name would need quoting that the interpreter in use does not have.
std::string archiverCommand(const std::string& baseName, const std::string& frameFile,
                            bool interpreterFromEnvironment);

}  // namespace kvx
