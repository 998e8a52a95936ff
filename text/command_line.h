// Running one command line through the command interpreter.
//
// With COMSPEC set, that program is started with the two arguments "/C" and
// the command text; without it, on this host, /bin/sh -c runs the text. The
// console is flushed first so that the command's own output follows what
// the run printed.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "text/fault.h"

namespace kvx {

class Console;

// Longest command text the interpreter takes.
constexpr size_t kMaxCommandText = 124;

// The interpreter's exit status. Faults: "Illegal function call" for a text
// over 124 bytes or an interpreter that cannot be started.
Result<int> runCommand(std::string_view commandText, Console& console);

// `word` as one /bin/sh word: as it is when the shell would act on none of
// its bytes (letters, digits and ". _ - / + , : @ % ~", a "~" not first,
// which it would expand), else in single quotes, each "'" in it as '\''.
std::string shellWord(std::string_view word);

// The command text that hands `words` to `program` (its name and any fixed
// options, passed as they are) as separate arguments through the
// interpreter that runCommand uses. /bin/sh gets each word as shellWord
// gives it. An
// interpreter named by COMSPEC has no quoting to rely on, so there a word
// holding anything but letters, digits and ". _ - ~ / \" makes the result
// empty: the words are not safe for it.
std::string commandText(std::string_view program, std::initializer_list<std::string_view> words);

}  // namespace kvx
