// What the output steps know of the frame being rendered.
#pragma once

#include <cstdint>
#include <string>

namespace kvx {

struct FrameContext {
  int16_t frameNumber = 0;
  std::string numberText;  // the frame number's digits: 7, 120
  std::string extension;   // three digits: 007, 120
};

FrameContext makeFrameContext(int16_t frameNumber);

}  // namespace kvx
