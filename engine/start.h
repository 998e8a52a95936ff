// The start state: every variable's value at frame 1 and its increment.
//
// A keyframed variable is interpolated from frame 1 only when it has a key
// there; otherwise it holds its lowest key's value. A repeating variable's
// phase is fixed here: frame phaseFrame shows the step nearest phaseValue.
// Sums are 32-bit; differences and quotients are formed in double precision
// and rounded once to 32 bits.
#pragma once

#include "engine/variables.h"
#include "text/fault.h"

namespace kvx {

class Console;

// Prints "Initializing", a dot per variable, a line end. A division by zero
// (a step count of 1) is recorded in `faults` and leaves the increment 0.
void initializeVariables(VariableTable& table, Console& console, FaultStatus& faults);

}  // namespace kvx
