/*
 * Prepares command lines for the shell. resolveProgramWord replaces the first word with the
 * program's quoted path, and expandCommand fills in the braced keys of a template; both leave
 * unchanged what they cannot resolve.
 */
#include "kvx-run/command.h"

#include "text/numbers.h"
#include "text/strings.h"

namespace kvx::run {

std::string resolveProgramWord(const std::string& command, std::string_view path,
                               std::map<std::string, std::string>* found) {
  const size_t end = command.find(' ');
  const std::string word = command.substr(0, end);
  // An empty word means the command is empty or starts with a blank. A word with a slash already
  // names a place, so no search is made.
  if (word.empty() || holds(word, '/') || holds(word, '\\')) return command;
  std::string program;
  if (found == nullptr) {
    program = findProgram(word, path);
  } else {
    const auto known = found->find(word);
    // Empty results are stored too, so a word that was not found is not searched for again.
    program = known != found->end() ? known->second
                                    : found->emplace(word, findProgram(word, path)).first->second;
  }
  if (program.empty()) return command;
  return shellWord(program) + (end == std::string::npos ? "" : command.substr(end));
}

std::string expandCommand(std::string_view text, int frame, const std::string& frameFile,
                          const std::string& variableFile) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '{') {
      const size_t close = text.find('}', at);
      if (close != std::string_view::npos) {
        const std::string_view key = text.substr(at + 1, close - at - 1);
        std::string value;
        bool known = true;
        if (key == "frame") {
          value = std::to_string(frame);
        } else if (key == "ext") {
          value = frameExtension(static_cast<int16_t>(frame));
        } else if (key == "file") {
          value = shellWord(frameFile);
        } else if (key == "var") {
          value = shellWord(variableFile);
        } else {
          known = false;
        }
        if (known) {
          out += value;
          at = close + 1;
          continue;
        }
      }
    }
    // Only one byte is copied after an unknown key, so "{a{ext}" still has its inner {ext}
    // replaced. Inserted values are not scanned again.
    out += text[at++];
  }
  return out;
}

}  // namespace kvx::run
