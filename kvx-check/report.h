// The report of a check: compiler-style lines, or one JSON document.
//
// Text: "FILE:LINE:COL: error|warning|note: message", then the line as read
// and a caret under the column (tabs kept, so the caret lines up), and last
// a count line when there is any finding. JSON: {"file", "errors",
// "warnings", "findings": [{"file", "line", "column", "severity",
// "message", "text"}]}, with line and column null when a finding has none;
// bytes above 127 (code page 437) are written as the characters U+0080 to
// U+00FF of the same number.
#pragma once

#include <string>

#include "kvx-check/check.h"

namespace kvx::check {

std::string textReport(const Check& c);
std::string jsonReport(const Check& c);

// The number of findings of a severity.
int countOf(const Check& c, Severity severity);

}  // namespace kvx::check
