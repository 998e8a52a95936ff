#include "engine/start.h"

#include "engine/arithmetic.h"
#include "text/console.h"

namespace kvx {
namespace {

using engine::addSingle;
using engine::storeDistance;
using engine::storeKeySlope;
using engine::storeSlope;
using engine::difference16;

// Interpolates from frame 1 only when a key stands there; otherwise the
// variable holds its lowest key until the advance reaches a key.
void startKeyframed(Variable& v, FaultStatus& faults) {
  v.currentValue = 0;
  v.increment = 0;
  for (int i = 1; i <= v.keyCount; ++i) {
    if (v.keys[i - 1].frame != 1) continue;
    v.currentValue = v.keys[i - 1].value;
    if (i < v.keyCount) storeKeySlope(v, i, faults);
    return;
  }
  if (v.keyCount > 0) v.currentValue = v.keys[0].value;
}

// The working values of the repeating start that belong to the whole
// initialisation rather than to one variable. A distance or an offset whose
// computation faults is not stored, so it keeps what the previous repeating
// variable left there (0 before the first).
struct RepeatWork {
  float distance = 0;
  int16_t offset = 0;
};

// Fixes the cycle's phase: frame phaseFrame shows the step value nearest
// phaseValue, each step value built by the same 32-bit sums as the advance.
void startRepeating(Variable& v, RepeatWork& work, FaultStatus& faults) {
  const RepeatSpec& r = v.repeat;
  const int16_t steps = r.stepCount;

  // A step count of 1 divides by zero: the increment stays 0.
  v.increment = 0;
  storeSlope(v.increment, r.endValue, r.startValue, difference16(steps, 1), faults);

  float step = r.startValue;
  int16_t best = 0;
  float bestDistance = 999999.0f;
  float& distance = work.distance;
  for (int k = 0; k < steps; ++k) {
    storeDistance(distance, step, r.phaseValue, faults);
    if (distance < bestDistance) {
      best = static_cast<int16_t>(k);
      bestDistance = distance;
    }
    addSingle(step, step, v.increment, faults);
  }

  // Bring the offset down to 1 or below, one cycle at a time. A step count
  // of 0 or below can make no progress; the offset is then left as it is.
  // An offset that would leave the 16-bit range faults and stays as it was.
  int16_t& offset = work.offset;
  storeOrTrap(offset, difference16(r.phaseFrame, best), faults);
  while (offset > 1 && steps > 0) {
    if (!storeOrTrap(offset, difference16(offset, steps), faults)) break;
  }

  v.currentValue = r.startValue;
  const int additions = 1 - offset;  // at most 32769; none when offset > 1
  for (int i = 0; i < additions; ++i) {
    addSingle(v.currentValue, v.currentValue, v.increment, faults);
  }
}

}  // namespace

void initializeVariables(VariableTable& table, Console& console, FaultStatus& faults) {
  console.progress("Initializing");
  RepeatWork work;
  for (int n = 1; n <= table.count; ++n) {
    Variable& v = table[n];
    console.progress(".");
    if (v.kind == VariableKind::repeating) {
      startRepeating(v, work, faults);
    } else {
      startKeyframed(v, faults);
    }
  }
  console.lineEnd();
}

}  // namespace kvx
