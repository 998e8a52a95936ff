#include "output/variable_file.h"

#include "output/frame_context.h"
#include "output/frame_file.h"
#include "output/rendered_frames.h"
#include "text/files.h"

namespace kvx {

bool variableFileNamesAnInput(const RunSettings& settings, OutputState& out) {
  SameFileTest variable(out.files, settings.variableFileName);
  if (!variable.named()) return false;

  if (variable.reachedBy(settings.controlFileName, Purpose::reading)) return true;
  if (variable.reachedBy(settings.sourceFileName, Purpose::reading)) return true;
  if (variable.reachedBy(settings.batchFileName, Purpose::writing)) return true;
  // With ZIP=ON the batch file deletes the variable file before it takes
  // each frame out of the archive: the archive may not be it either.
  if (settings.zip && variable.reachedBy(settings.baseName + ".ZIP", Purpose::writing)) return true;
  for (int frame = firstRenderedFrame(settings); frame != 0 && frame <= settings.stopFrame;
       ++frame) {
    if (!isRenderedFrame(settings, frame)) continue;
    const FrameContext context = makeFrameContext(static_cast<int16_t>(frame));
    if (variable.reachedBy(frameFileName(settings, context), Purpose::writing)) return true;
  }
  return false;
}

}  // namespace kvx
