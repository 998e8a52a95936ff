#include "engine/advance.h"

#include "engine/arithmetic.h"

namespace kvx {

using engine::addSingle;
using engine::storeKeySlope;

void advanceFrame(VariableTable& table, int16_t& currentFrame, FaultStatus& faults) {
  // The frame loop stops at frame 999, so the 16-bit frame never overflows;
  // if it did, the addition would fault and leave it.
  add16OrTrap(currentFrame, 1, faults);
  const int16_t frame = currentFrame;
  for (int n = 1; n <= table.count; ++n) {
    Variable& v = table[n];
    addSingle(v.currentValue, v.currentValue, v.increment, faults);

    if (v.kind == VariableKind::keyframed) {
      // A key's frame shows its exact value and sets the slope to the next
      // key; the last key holds its value from then on.
      for (int k = 1; k <= v.keyCount; ++k) {
        if (v.keys[k - 1].frame != frame) continue;
        v.currentValue = v.keys[k - 1].value;
        if (k == v.keyCount) {
          v.increment = 0;
        } else {
          storeKeySlope(v, k, faults);
        }
      }
      continue;
    }

    // A value beyond the end value starts the cycle again at exactly the
    // start value; a value equal to the end value is still shown.
    const RepeatSpec& r = v.repeat;
    if (v.increment > 0 && v.currentValue > r.endValue) v.currentValue = r.startValue;
    if (v.increment < 0 && v.currentValue < r.endValue) v.currentValue = r.startValue;
  }
}

}  // namespace kvx
