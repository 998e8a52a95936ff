// The animation variables of a run and their definition lines.
//
// The table holds at most 50 variables, in the order their names were first
// defined; every later step visits them in that order. A keyframed variable
// holds up to 50 keys (frame, value); a repeating one holds the five
// parameters of its cycle. currentValue and increment are the variable's
// state at the frame being produced. Capacities are fixed: nothing grows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "control/diagnostics.h"
#include "control/tokens.h"
#include "text/fault.h"

namespace kvx {

constexpr int kMaxVariables = 50;
constexpr int kMaxKeys = 50;

// The second token of a repeating variable's definition line.
constexpr std::string_view kRepeatWord = "REP";

enum class VariableKind { keyframed, repeating };

struct Key {
  int16_t frame = 0;
  float value = 0;
};

struct RepeatSpec {
  float startValue = 0;
  float endValue = 0;
  float phaseValue = 0;
  int16_t phaseFrame = 0;
  int16_t stepCount = 0;
};

struct Variable {
  std::string name;  // indicator included, upper case
  VariableKind kind = VariableKind::keyframed;
  int16_t keyCount = 0;
  std::array<Key, kMaxKeys> keys{};  // 0-based storage of keys 1..keyCount
  RepeatSpec repeat;
  float currentValue = 0;
  float increment = 0;
};

struct VariableTable {
  std::array<Variable, kMaxVariables> variables;  // entry n is variables[n - 1]
  int16_t count = 0;
  // Working fields of the definition lines; they keep their content from one
  // line to the next, which shows when a conversion faults.
  int16_t pendingFrame = 0;
  double pendingValue = 0;

  Variable& operator[](int n) { return variables[n - 1]; }
  const Variable& operator[](int n) const { return variables[n - 1]; }
};

// Number (1 to count) of the entry whose name equals `name` exactly, or 0.
int findVariable(const VariableTable& table, std::string_view name);

// Applies one variable-definition line (token 1 begins with the indicator).
// Prints its diagnostics under the line's heading; returns endRun for a
// fatal error, or an error while ERRORS=OFF is not in force. Conversion
// faults are recorded in `faults` and leave their field as it was.
Flow defineVariable(VariableTable& table, const TokenList& tokens, int16_t tokenCount,
                    const LineReport& report, FaultStatus& faults);

}  // namespace kvx
