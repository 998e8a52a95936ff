/*
 * Decides by arithmetic alone whether a frame is rendered, and finds the first by trying
 * successive frames with that test.
 */
#include "output/rendered_frames.h"

#include <algorithm>

namespace kvx {

bool isRenderedFrame(const RunSettings& settings, int frame) {
  if (frame < 1 || frame < settings.startFrame || frame > settings.stopFrame) return false;
  // Testing skip below 1 first keeps a zero skip out of the modulo; with skip 3, frame 4 passes
  // since 3 % 3 is 0.
  return settings.skip < 1 || (frame - 1) % settings.skip == 0;
}

int firstRenderedFrame(const RunSettings& settings) {
  for (int frame = std::max(1, static_cast<int>(settings.startFrame)); frame <= settings.stopFrame;
       ++frame) {
    if (isRenderedFrame(settings, frame)) return frame;
  }
  return 0;
}

}  // namespace kvx
