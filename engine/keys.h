// Puts every keyframed variable's keys in ascending frame order.
//
// The scan restarts from the first pair after every exchange, and each
// comparison of two neighbouring keys prints one progress dot: the number of
// dots is part of the run's visible output.
#pragma once

#include "engine/variables.h"

namespace kvx {

class Console;

// Prints "Sorting keyframed variables", a dot per comparison, a line end.
void sortKeys(VariableTable& table, Console& console);

}  // namespace kvx
