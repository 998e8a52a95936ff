// Small builders shared by the engine tests.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/advance.h"
#include "engine/start.h"
#include "engine/variables.h"
#include "text/console.h"
#include "text/fault.h"

namespace kvx::testing {

inline uint32_t bits(float value) { return std::bit_cast<uint32_t>(value); }

// The table is large; tests keep it on the heap.
inline std::unique_ptr<VariableTable> emptyTable() { return std::make_unique<VariableTable>(); }

inline Variable& addKeyframed(VariableTable& table, std::string_view name,
                              const std::vector<std::pair<int16_t, float>>& keys) {
  Variable& v = table[++table.count];
  v.name = name;
  v.kind = VariableKind::keyframed;
  for (auto [frame, value] : keys) {
    v.keys[v.keyCount].frame = frame;
    v.keys[v.keyCount].value = value;
    ++v.keyCount;
  }
  return v;
}

inline Variable& addRepeating(VariableTable& table, std::string_view name, RepeatSpec repeat) {
  Variable& v = table[++table.count];
  v.name = name;
  v.kind = VariableKind::repeating;
  v.repeat = repeat;
  return v;
}

// S, E, N, P, T in the order the definition line gives them.
inline RepeatSpec cycle(float start, float end, int16_t steps, int16_t phaseFrame, float phaseValue) {
  RepeatSpec r;
  r.startValue = start;
  r.endValue = end;
  r.stepCount = steps;
  r.phaseFrame = phaseFrame;
  r.phaseValue = phaseValue;
  return r;
}


// The values of variable `n` at frames 1, 2, ... (one per expected value):
// the start state, then one advance per frame.
inline std::vector<float> framesOf(VariableTable& table, int n, size_t frames,
                                   FaultStatus& faults) {
  Console console = Console::capturing();
  initializeVariables(table, console, faults);
  std::vector<float> values;
  int16_t frame = 1;
  while (values.size() < frames) {
    values.push_back(table[n].currentValue);
    advanceFrame(table, frame, faults);
  }
  return values;
}

// Float sequences compared bit for bit, reported as frame numbers.
inline std::vector<uint32_t> bitsOf(const std::vector<float>& values) {
  std::vector<uint32_t> out;
  for (float v : values) out.push_back(bits(v));
  return out;
}

}  // namespace kvx::testing
