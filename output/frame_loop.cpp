#include "output/frame_loop.h"

#include <cstdint>

#include "engine/advance.h"
#include "output/batch.h"
#include "output/frame_file.h"
#include "output/rendered_frames.h"
#include "text/console.h"
#include "text/guard.h"

namespace kvx {

Flow runFrameLoop(const RunSettings& settings, VariableTable& table, OutputState& out) {
  int16_t frame = 1;
  while (frame <= settings.stopFrame) {
    // An interruption ends the run between two frames, so that every frame
    // file on disk has its block.
    if (interruptSignal() != 0) return Flow::endRun;
    if (isRenderedFrame(settings, frame)) {
      const FrameContext context = makeFrameContext(frame);
      out.console.hold();
      out.console.cursorToLineStart();
      out.console.progress("FRAME ");
      out.console.progress(context.extension);
      out.console.release();
      if (writeFrameFile(context, settings, table, out) == Flow::endRun) return Flow::endRun;
      if (writeFrameBlock(context, settings, table, out) == Flow::endRun) return Flow::endRun;
    }
    advanceFrame(table, frame, out.faults);
  }
  return Flow::goOn;
}

}  // namespace kvx
