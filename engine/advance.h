// Moves the animation on by one frame.
//
// Raises the frame loop's current frame and brings every variable to it: a
// 32-bit sum of value and increment, a key's exact value (and new slope) at
// its frame, and the wrap of a repeating variable that passed its end value.
// A sum that would overflow 32 bits is recorded and leaves the value as it
// was. Prints nothing and allocates nothing.
#pragma once

#include <cstdint>

#include "engine/variables.h"
#include "text/fault.h"

namespace kvx {

void advanceFrame(VariableTable& table, int16_t& currentFrame, FaultStatus& faults);

}  // namespace kvx
