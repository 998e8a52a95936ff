// What a check finds, and where it stands.
//
// A finding names its file as the report shows it, a 1-based line and byte
// column (0 when it has none), the bytes of the line it is about (0 for a
// point) and the line as read, for the caret display. Its code gives its
// severity; a message that a run prints too keeps that message as the run
// prints it, and its identifier; the report may add to the text. Where a
// finding has one safe repair, it carries it as a replacement of bytes of
// its line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "control/messages.h"
#include "kvx-check/codes.h"
#include "kvx-check/control_file.h"

namespace kvx::check {

// Bytes of a finding's line to replace: from the 1-based byte column, for
// `length` bytes.
struct Replacement {
  size_t column = 0;
  size_t length = 0;
  std::string text;
};

struct Finding {
  std::string file;
  int64_t line = 0;
  int64_t column = 0;
  size_t length = 0;
  Code code = Code::runStopsHere;
  Severity severity = Severity::warning;
  std::string message;
  std::string text;
  std::string runMessage;            // empty for the check's own findings
  std::optional<MessageId> runMessageId;
  std::optional<Replacement> fix;
  // The findings this one stands for in the counts: more than 1 for the
  // one a report shows for those it leaves out (finding_cap.h).
  int64_t standsFor = 1;
};

using Findings = std::vector<Finding>;

// Adds a finding of the control file `c` about token `token` (1-based) of
// `s`; 0 or a token the line does not have points after the line's last
// byte.
Finding& addAt(Findings& findings, const ControlFile& c, const ControlStatement& s, int token,
               Code code, std::string message);
// The same at a 1-based column of the line of `s`.
Finding& addAtColumn(Findings& findings, const ControlFile& c, const ControlStatement& s,
                     size_t column, Code code, std::string message);
// A finding of the control file at a line without a column.
Finding& addAtLine(Findings& findings, const ControlFile& c, int64_t line, Code code,
                   std::string message);
// A finding of the control file without a line.
Finding& addToFile(Findings& findings, const ControlFile& c, Code code, std::string message);
// A finding of another file (the template), at a line and column of it.
Finding& addToOtherFile(Findings& findings, const std::string& file, int64_t line,
                        size_t column, Code code, std::string message, std::string text);
// At token `token` of `s` when there is such a line, of the file otherwise.
Finding& addAtOrToFile(Findings& findings, const ControlFile& c, const ControlStatement* s,
                       int token, Code code, std::string message);

}  // namespace kvx::check
