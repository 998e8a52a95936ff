// The checks of one control-file line, made as the line is read: numbers
// with characters that the number reader ignores, tabs and other control
// bytes, the nearest command word of an unknown command, and the frame
// range messages with what made them.
#pragma once

#include <string>
#include <string_view>

#include "kvx-check/check.h"
#include "text/fault.h"

namespace kvx::check {

// Adds a finding about token `token` (1-based) of `s`; 0 or a token the
// line does not have points after the line's last byte.
void addAt(Check& c, const Statement& s, int token, Severity severity, std::string message);
// The same at a 1-based column.
void addAtColumn(Check& c, int line, size_t column, Severity severity, std::string message);

// " (did you mean FRAMES=?)" for a command word near a known one, or "".
std::string commandHint(std::string_view firstToken);

// The checks of statement `s`, just handled by the run's code.
void checkLine(Check& c, const Statement& s);

// A frame-range message of the run, placed at the command it comes from
// and told with the frames that made it.
void reportFrameRange(Check& c, const std::string& message);

// Edits (insertions, deletions, changes, exchanges of neighbours) that
// turn `a` into `b`.
int editDistance(std::string_view a, std::string_view b);

// The line of the last command `word` (without "="), 0 when none.
const Statement* lastCommand(const Check& c, std::string_view word);

// `name` brought to the DOS 8.3 form part by part, as the run's naming
// rules bring it; the fault is "Bad file name" when they refuse a part.
Result<std::string> dosForm(const std::string& name);

// Bytes as a report shows them: control bytes as \t or \xNN.
std::string visible(std::string_view bytes);

}  // namespace kvx::check
