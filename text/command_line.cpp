#include "text/command_line.h"

#include <string>
#include <vector>

#include "text/console.h"
#include "text/host/host.h"

namespace kvx {

namespace {

// The bytes an interpreter named by COMSPEC takes as they are ("\\" is its
// own separator).
bool plainForInterpreter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-' || c == '~' || c == '/' || c == '\\';
}

// The bytes /bin/sh never acts on inside a word (a "~" only at its start).
bool plainForShell(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-' || c == '/' || c == '+' || c == ',' || c == ':' || c == '@' ||
         c == '%' || c == '~';
}

}  // namespace

std::string shellWord(std::string_view word) {
  bool plain = !word.empty() && word.front() != '~';
  for (char c : word) plain = plain && plainForShell(c);
  if (plain) return std::string(word);
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string commandText(std::string_view program, std::initializer_list<std::string_view> words) {
  std::string text(program);
  const bool fromEnvironment = host::environment("COMSPEC").has_value();
  for (std::string_view word : words) {
    text += ' ';
    if (!fromEnvironment) {
      text += shellWord(word);
      continue;
    }
    for (char c : word) {
      if (!plainForInterpreter(c)) return {};
    }
    text += word;
  }
  return text;
}

Result<int> runCommand(std::string_view commandText, Console& console) {
  if (commandText.size() > kMaxCommandText) return Fault::illegalFunctionCall;
  console.flush();
  std::string text(commandText);
  if (auto comspec = host::environment("COMSPEC")) {
    return host::runProgram(*comspec, {"/C", text});
  }
  return host::runProgram("/bin/sh", {"-c", text});
}

}  // namespace kvx
