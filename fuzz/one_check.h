// One check of kvx-check on a generated control file and template (the
// input's form is the whole-run target's: see one_run.h), against a whole
// run of kvx on the same files. The check and its reports in every form
// must end without a crash or a sanitizer report, the JSON report must be
// one well-formed document and the SARIF report one SARIF 2.1.0 log of one
// kvx-check run, and
// the run's own messages among its findings must be the messages the run
// prints: the diagnostics under their "ERROR, LINE" headings, in order and
// with their line numbers, up to where the run stops, and else the message
// that ends the run. Both ways: when the findings foresee no end of the
// run, the run prints "KVX run complete.", and when they foresee one, it
// does not.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fuzz/one_run.h"
#include "kvx-check/check.h"

namespace kvx::fuzz {

// Empty when every check holds, otherwise what was broken. An input that
// could name a path outside its folder is not run when the process is not
// confined.
std::string checkOne(const Sandbox& sandbox, std::string_view input);

// The run's messages that the findings of `c` say the run prints, in
// order: the diagnostics under their headings ("ERROR, LINE" and the line)
// up to where the run stops, and else the message that ends the run.
// `headings` gets how many are diagnostics.
std::vector<std::string> runMessagesOf(const check::Check& c, size_t& headings);

// Empty when the run's console prints `messages` in order (its line ends,
// which the row rule may put inside a message, left out) and exactly
// `headings` diagnostics; otherwise what differs.
std::string compareWithRun(const std::vector<std::string>& messages, size_t headings,
                           const std::string& console);

// Whether the findings of `c` foresee that the run ends before "KVX run
// complete.": a line where it stops, or a message that ends it.
bool foreseesRunEnd(const check::Check& c);

// Empty when the run's console shows "KVX run complete." exactly when the
// findings of `c` foresee no end of the run; otherwise what differs.
std::string compareCompletion(const check::Check& c, const std::string& console);

}  // namespace kvx::fuzz
