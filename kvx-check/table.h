// The values of a check as CSV: a header row (frame, every variable's name
// in definition order, rendered), then one row per frame from 1 to the stop
// frame with each value written exactly as a frame file writes it and
// "yes" or "no" for whether the run renders the frame. Lines end in LF; a
// field holding a comma, a double quote or a line break is quoted.
#pragma once

#include <string>

#include "kvx-check/control_file.h"

namespace kvx::check {

std::string valueTable(const ControlFile& c);

}  // namespace kvx::check
