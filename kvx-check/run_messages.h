// The run's own messages as findings: each with the message as the run
// prints it, placed at what it is about and told with what made it.
#pragma once

#include <initializer_list>
#include <string_view>

#include "kvx-check/finding.h"

namespace kvx::check {

// The diagnostics of one statement, and the note where a run would stop.
void addLineMessages(Findings& findings, const ControlFile& c, const StatementRead& read);

// The frame-range check's message, at the command it comes from.
void addFrameRangeMessages(Findings& findings, const ControlFile& c);

// The message of a control file that cannot be opened, and why.
void addOpenFailure(Findings& findings, const ControlFile& c);

// A run-bound message that the check works out itself (a source file the
// first frame cannot open), at token 2 of `s` or of the file. Added after
// another run-bound message, it is a finding only: the run has ended.
Finding& addRunMessage(Findings& findings, const ControlFile& c, const ControlStatement* s,
                       MessageId id, const std::string& value, const std::string& why = "");
// The same for a message with several places.
Finding& addRunMessage(Findings& findings, const ControlFile& c, const ControlStatement* s,
                       MessageId id, std::initializer_list<std::string_view> values,
                       const std::string& why = "");

}  // namespace kvx::check
