// One check of kvx-check on a generated control file and template (the
// input's form is the whole-run target's: see one_run.h), against a whole
// run of kvx on the same files. The check and its reports in every form
// must end without a crash or a sanitizer report, the JSON report must be
// one well-formed document and the SARIF report one SARIF 2.1.0 log of one
// kvx-check run, and
// the run's own messages among its findings must be the messages the run
// prints: the diagnostics under their "ERROR, LINE" headings, in order and
// with their line numbers, up to where the run stops, and else the message
// that ends the run.
#pragma once

#include <string>
#include <string_view>

#include "fuzz/one_run.h"

namespace kvx::fuzz {

// Empty when every check holds, otherwise what was broken. An input that
// could name a path outside its folder is not run when the process is not
// confined.
std::string checkOne(const Sandbox& sandbox, std::string_view input);

}  // namespace kvx::fuzz
