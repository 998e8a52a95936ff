#include "output/frame_context.h"

#include "text/numbers.h"

namespace kvx {

FrameContext makeFrameContext(int16_t frameNumber) {
  FrameContext frame;
  frame.frameNumber = frameNumber;
  frame.numberText = formatInteger(frameNumber);
  const std::string padded = "000" + frame.numberText;
  frame.extension = padded.substr(padded.size() - 3);
  return frame;
}

}  // namespace kvx
