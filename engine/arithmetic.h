// The engine's number rules, shared by the start state and the frame advance.
//
// A sum of two 32-bit floats is rounded to 32 bits at once. A slope or a
// distance is formed in double precision from its 32-bit operands and its
// 16-bit divisor and rounded once to 32 bits. A 16-bit integer result out
// of range is an overflow, like any other. A step that faults stores
// nothing: its target keeps its value and the fault is recorded.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "engine/variables.h"
#include "text/fault.h"
#include "text/numbers.h"

// A host that evaluated float expressions in a wider format would round the
// animation values differently from frame to frame.
static_assert(FLT_EVAL_METHOD == 0, "float sums must be rounded to 32 bits at once");

namespace kvx::engine {

// a - b as a 16-bit integer; overflow when it does not fit.
inline Result<int16_t> difference16(int a, int b) {
  const int d = a - b;
  if (d < INT16_MIN || d > INT16_MAX) return Fault::overflow;
  return static_cast<int16_t>(d);
}

// target := a + b, rounded to 32 bits; an overflow leaves target unchanged.
inline bool addSingle(float& target, float a, float b, FaultStatus& faults) {
  const float sum = a + b;
  if (!std::isfinite(sum)) {
    faults.record(Fault::overflow);
    return false;
  }
  target = sum;
  return true;
}

// target := (to - from) / divisor, rounded once to 32 bits. A zero divisor
// or a quotient beyond the float range leaves target unchanged.
inline bool storeSlope(float& target, float to, float from, Result<int16_t> divisorResult,
                       FaultStatus& faults) {
  if (!divisorResult.ok()) {
    faults.record(divisorResult.fault());
    return false;
  }
  const int16_t divisor = divisorResult.value();
  if (divisor == 0) {
    faults.record(Fault::divisionByZero);
    return false;
  }
  const double quotient = (static_cast<double>(to) - static_cast<double>(from)) / divisor;
  return storeOrTrap(target, roundToSingle(quotient), faults);
}

// target := |a - b|, rounded once to 32 bits.
inline bool storeDistance(float& target, float a, float b, FaultStatus& faults) {
  const double distance = std::fabs(static_cast<double>(a) - static_cast<double>(b));
  return storeOrTrap(target, roundToSingle(distance), faults);
}

// The slope from key k to key k + 1 (1-based, k < keyCount) into increment.
inline void storeKeySlope(Variable& v, int k, FaultStatus& faults) {
  const Key& here = v.keys[k - 1];
  const Key& next = v.keys[k];
  storeSlope(v.increment, next.value, here.value, difference16(next.frame, here.frame), faults);
}

}  // namespace kvx::engine
