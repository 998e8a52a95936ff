#include "text/process.h"

#include <string>
#include <vector>

#include "text/console.h"
#include "text/host/host.h"

namespace kvx {

namespace {

bool plainWordByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '.' || c == '_' || c == '-' || c == '~' || c == '/';
}

// The word as one /bin/sh word.
void appendShellWord(std::string& text, std::string_view word) {
  bool plain = !word.empty() && word.front() != '~';
  for (char c : word) plain = plain && plainWordByte(c);
  if (plain) {
    text += word;
    return;
  }
  text += '\'';
  for (char c : word) {
    if (c == '\'') {
      text += "'\\''";
    } else {
      text += c;
    }
  }
  text += '\'';
}

}  // namespace

std::string commandText(std::string_view program, std::initializer_list<std::string_view> words) {
  std::string text(program);
  const bool fromEnvironment = host::environment("COMSPEC").has_value();
  for (std::string_view word : words) {
    text += ' ';
    if (!fromEnvironment) {
      appendShellWord(text, word);
      continue;
    }
    // "\" is that interpreter's own separator.
    for (char c : word) {
      if (!plainWordByte(c) && c != '\\') return {};
    }
    text += word;
  }
  return text;
}

Result<int> runCommand(std::string_view commandText, Console& console) {
  // Checked before the flush, so a refused text leaves the console's pending output alone.
  if (commandText.size() > kMaxCommandText) return Fault::illegalFunctionCall;
  console.flush();
  std::string text(commandText);
  if (auto comspec = host::environment("COMSPEC")) {
    return host::runProgram(*comspec, {"/C", text});
  }
  return host::runProgram("/bin/sh", {"-c", text});
}

}  // namespace kvx
