// The batch file: header, one block per rendered frame, trailer.
//
// For each rendered frame the block puts the frame file in place as the
// variable file (copied, or taken out of the archive with ZIP=ON) and runs
// the frame's command line. With JUMP_START=ON the header dispatches on the
// batch file's first argument and the trailer holds the usage text and the
// end labels. With ZIP=ON the archiver is run for every frame, and the
// frame's block is written only once it has succeeded.
//
// The batch file always matches the frame files on disk: it is handed to
// the disk in whole lines, after the header and after each frame's block
// (a frame's file is complete before its block is written), and a write
// that fails cuts it back to the last whole block. However the run ends,
// finishBatch gives it its trailer (JUMP_START=ON) so that it runs.
#pragma once

#include <string>
#include <string_view>

#include "control/settings.h"
#include "engine/variables.h"
#include "output/frame_context.h"
#include "output/output_state.h"
#include "text/fault.h"

namespace kvx {

// Creates the batch file on its channel and writes the header. A variable
// file that names one of the run's inputs, or whose name the batch file
// may not write (batchFileMayName), ends the run first, with "ERROR:
// Cannot use variable file ", before anything is written. A batch file that
// cannot be created, or that is the control file or the source file however
// named, ends the run with "ERROR: Cannot create batch file ". The batch
// file is held locked until the run ends: one that another run holds ends
// the run with "ERROR: Batch file NAME is in use by another run", before
// anything is written. With
// JUMP_START=ON the header dispatches to rendered frames only.
Flow writeBatchHeader(const RunSettings& settings, OutputState& out);

// With ZIP=ON runs the archiver first; then writes the frame's block. An
// archiver that fails in any way ends the run with "ERROR: Archiver failed
// on frame file NAME (REASON)", and the frame gets no block.
Flow writeFrameBlock(const FrameContext& frame, const RunSettings& settings,
                     const VariableTable& table, OutputState& out);

// Writes the closing lines (only with JUMP_START=ON).
void writeBatchTrailer(const RunSettings& settings, OutputState& out);

// Ends the batch file, however the run ended: the trailer with
// JUMP_START=ON, then the close. Does nothing when the batch file is not
// open (never created, or a write to it already failed).
Flow finishBatch(const RunSettings& settings, OutputState& out);

// The archiver's command for one frame file (writeFrameBlock passes the
// names as the host spells them, see ResolvedName::hostName), its names
// quoted for the
// interpreter in use (see commandText). Empty when a name is not safe for
// that interpreter, or begins with "-" (it would be taken for an option).
std::string archiverCommand(const std::string& baseName, const std::string& frameFile);

// The archiver's command for the frame file `frameFile` as writeFrameBlock
// runs it, with the names as `files` finds them on the host; and why that
// command cannot be run ("name not safe for the command interpreter",
// "command longer than 124 characters"), empty when it can.
std::string archiverCommandFor(const std::string& frameFile, const RunSettings& settings,
                               FileTable& files);
std::string_view archiverRefusal(const std::string& command);

}  // namespace kvx
