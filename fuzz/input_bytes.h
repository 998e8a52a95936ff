// The fuzzing engine's input as a stream of choices: each call takes the
// next byte, and 0 once the input is used up, so that every input, however
// short, drives a whole case.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvx::fuzz {

struct InputBytes {
  const uint8_t* data;
  size_t size;
  uint8_t next() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
};

}  // namespace kvx::fuzz
