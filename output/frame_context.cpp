/*
 * Derives a frame's number text and extension together, so the output steps share one spelling.
 */
#include "output/frame_context.h"

#include "text/numbers.h"

namespace kvx {

FrameContext makeFrameContext(int16_t frameNumber) {
  FrameContext frame;
  frame.frameNumber = frameNumber;
  frame.numberText = formatInteger(frameNumber);
  frame.extension = frameExtension(frameNumber);
  return frame;
}

}  // namespace kvx
