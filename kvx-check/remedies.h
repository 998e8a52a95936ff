// What to do about each kind of finding: one sentence per code, for the
// help that SARIF gives each rule beside its summary and explanation.
#pragma once

#include <string_view>

#include "kvx-check/codes.h"

namespace kvx::check {

// What to do about a finding of `code`; empty for a code that has none yet.
std::string_view remedyOf(Code code);

}  // namespace kvx::check
