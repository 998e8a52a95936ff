// What a check finds, and where it stands.
//
// A finding names its file as the report shows it, a 1-based line and byte
// column (0 when it has none) and the line as read, for the caret display.
// A message that a run prints too keeps that message as the run prints it,
// and its identifier; the report may add to the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "control/messages.h"
#include "kvx-check/control_file.h"

namespace kvx::check {

enum class Severity { note, warning, error };

struct Finding {
  std::string file;
  int64_t line = 0;
  int64_t column = 0;
  Severity severity = Severity::warning;
  std::string message;
  std::string text;
  std::string runMessage;            // empty for the check's own findings
  std::optional<MessageId> runMessageId;
};

using Findings = std::vector<Finding>;

// Adds a finding of the control file `c` about token `token` (1-based) of
// `s`; 0 or a token the line does not have points after the line's last
// byte.
Finding& addAt(Findings& findings, const ControlFile& c, const ControlStatement& s, int token,
               Severity severity, std::string message);
// The same at a 1-based column of the line of `s`.
Finding& addAtColumn(Findings& findings, const ControlFile& c, const ControlStatement& s,
                     size_t column, Severity severity, std::string message);
// A finding of the control file without a line.
Finding& addToFile(Findings& findings, const ControlFile& c, Severity severity,
                   std::string message);
// At token `token` of `s` when there is such a line, of the file otherwise.
Finding& addAtOrToFile(Findings& findings, const ControlFile& c, const ControlStatement* s,
                       int token, Severity severity, std::string message);

}  // namespace kvx::check
