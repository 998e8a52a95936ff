#include "engine/variables.h"

#include "text/numbers.h"

namespace kvx {
namespace {

// A 16-bit field's conversion: the token's number rounded to a whole one.
Result<int16_t> wholeNumber(std::string_view token) {
  Result<double> number = parseNumber(token);
  if (!number.ok()) return number.fault();
  return roundToInt16(number.value());
}

// A 32-bit field's conversion: the token's number rounded to a float.
Result<float> singleNumber(std::string_view token) {
  Result<double> number = parseNumber(token);
  if (!number.ok()) return number.fault();
  return roundToSingle(number.value());
}

Flow defineKey(VariableTable& table, Variable& v, const TokenList& tokens, int16_t tokenCount,
               const LineReport& report, FaultStatus& faults) {
  if (tokens[2] == kRepeatWord) {
    return report.error(MessageId::keyframedAlsoRepeating, {v.name});
  }
  if (tokenCount < 3) {
    return report.error(MessageId::incompleteKeyframed);
  }
  // Each conversion is a step of its own: a faulted one keeps what the
  // previous definition line left in the field, and the line goes on.
  storeOrTrap(table.pendingFrame, wholeNumber(tokens[2]), faults);
  storeOrTrap(table.pendingValue, parseNumber(tokens[3]), faults);

  for (int k = 1; k <= v.keyCount; ++k) {
    Key& key = v.keys[k - 1];
    if (key.frame != table.pendingFrame) continue;
    const std::string frameText = consoleInteger(table.pendingFrame);
    report.warning(MessageId::keyRedefined, {v.name, frameText});
    storeOrTrap(key.value, roundToSingle(table.pendingValue), faults);
    return Flow::goOn;
  }

  if (v.keyCount >= kMaxKeys) {
    return report.fatal(MessageId::tooManyKeys);
  }
  ++v.keyCount;
  Key& key = v.keys[v.keyCount - 1];
  key.frame = table.pendingFrame;
  storeOrTrap(key.value, roundToSingle(table.pendingValue), faults);
  return Flow::goOn;
}

Flow defineRepeat(Variable& v, const TokenList& tokens, int16_t tokenCount,
                  const LineReport& report, FaultStatus& faults) {
  if (tokens[2] != kRepeatWord) {
    return report.error(MessageId::repeatingAlsoKeyframed, {v.name});
  }
  if (tokenCount < 7) {
    return report.error(MessageId::incompleteRepeating);
  }
  // No range test: every step count and phase frame is kept as given.
  RepeatSpec& r = v.repeat;
  storeOrTrap(r.startValue, singleNumber(tokens[3]), faults);
  storeOrTrap(r.endValue, singleNumber(tokens[4]), faults);
  storeOrTrap(r.stepCount, wholeNumber(tokens[5]), faults);
  storeOrTrap(r.phaseFrame, wholeNumber(tokens[6]), faults);
  storeOrTrap(r.phaseValue, singleNumber(tokens[7]), faults);
  return Flow::goOn;
}

}  // namespace

int findVariable(const VariableTable& table, std::string_view name) {
  for (int n = 1; n <= table.count; ++n) {
    if (table[n].name == name) return n;
  }
  return 0;
}

Flow defineVariable(VariableTable& table, const TokenList& tokens, int16_t tokenCount,
                    const LineReport& report, FaultStatus& faults) {
  int n = findVariable(table, tokens[1]);
  if (n == 0) {
    // The table is full: the run ends before the 51st name takes a slot.
    if (table.count >= kMaxVariables) {
      return report.fatal(MessageId::tooManyVariables);
    }
    n = ++table.count;
    Variable& created = table[n];
    created.name = tokens[1];
    created.keyCount = 0;
    // A line without a second token makes a keyframed variable.
    created.kind = tokens[2] == kRepeatWord ? VariableKind::repeating : VariableKind::keyframed;
  } else if (table[n].kind == VariableKind::repeating) {
    report.warning(MessageId::repeatingDefinedAgain, {table[n].name});
  }

  Variable& v = table[n];
  if (v.kind == VariableKind::keyframed) {
    return defineKey(table, v, tokens, tokenCount, report, faults);
  }
  return defineRepeat(v, tokens, tokenCount, report, faults);
}

}  // namespace kvx
