#include "output/frame_loop.h"

#include <cstdint>

#include "engine/advance.h"
#include "output/batch.h"
#include "output/frame_file.h"
#include "text/console.h"

namespace kvx {

Flow runFrameLoop(const RunSettings& settings, VariableTable& table, OutputState& out) {
  int16_t frame = 1;
  int16_t countdown = 0;
  while (frame <= settings.stopFrame) {
    // The countdown is 16-bit: lowering it below -32768 faults and leaves it.
    if (countdown > INT16_MIN) {
      --countdown;
    } else {
      out.faults.record(Fault::overflow);
    }
    if (countdown <= 0) {
      countdown = settings.skip;
      if (settings.startFrame <= frame) {
        const FrameContext context = makeFrameContext(frame);
        out.console.hold();
        out.console.cursorToLineStart();
        out.console.write("FRAME ");
        out.console.write(context.extension);
        out.console.release();
        if (writeFrameFile(context, settings, table, out) == Flow::endRun) return Flow::endRun;
        writeFrameBlock(context, settings, table, out);
      }
    }
    advanceFrame(table, frame, out.faults);
  }
  return Flow::goOn;
}

}  // namespace kvx
