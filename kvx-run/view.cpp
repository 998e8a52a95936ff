#include "kvx-run/view.h"

#include <algorithm>
#include <functional>

#include "text/ascii.h"
#include "text/folders.h"
#include "text/strings.h"
#include "text/whole_file.h"

namespace kvx::run {
namespace {

bool separates(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case ';':
    case '|':
    case '&':
    case '<':
    case '>':
    case '(':
    case ')':
      return true;
    default:
      return false;
  }
}

// The command's words: runs of bytes between separators, a quoted run
// (either quote) kept whole with its blanks.
std::vector<std::string> wordsOf(std::string_view command) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = '\0';
  for (const char c : command) {
    if (quote != '\0') {
      if (c == quote) {
        quote = '\0';
      } else {
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
      inWord = true;
    } else if (separates(c)) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

uint64_t digestOf(const std::string& path, bool& read) {
  const WholeFile file = readWholeFile(path);
  read = file.ok();
  return read ? std::hash<std::string_view>{}(file.bytes) : 0;
}

}  // namespace

std::vector<std::string> commandNames(std::string_view command) {
  const std::vector<std::string> words = wordsOf(command);
  std::vector<std::string> names;
  const auto add = [&names](std::string_view name) {
    while (name.size() > 2 && name.substr(0, 2) == "./") name.remove_prefix(2);
    if (name.empty()) return;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
  };
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string_view word = words[i];
    add(word);
    if (word.size() > 2 && (word[0] == '+' || word[0] == '-') && isAsciiLetter(word[1])) {
      add(word.substr(2));
    }
    if (const size_t equals = word.find('='); equals != std::string_view::npos) {
      add(word.substr(equals + 1));
    }
  }
  return names;
}

void FolderNames::clear() {
  names_.clear();
  byUpper_.clear();
}

void FolderNames::add(const std::string& name) {
  if (names_.insert(name).second) byUpper_[upperCase(name)].insert(name);
}

void FolderNames::remove(const std::string& name) {
  if (names_.erase(name) == 0) return;
  const auto at = byUpper_.find(upperCase(name));
  if (at == byUpper_.end()) return;
  at->second.erase(name);
  if (at->second.empty()) byUpper_.erase(at);
}

std::string FolderNames::find(const std::string& spelling) const {
  if (names_.count(spelling)) return spelling;
  const std::string upper = upperCase(spelling);
  const auto at = byUpper_.find(upper);
  if (at == byUpper_.end()) return {};
  return at->second.count(upper) ? upper : *at->second.begin();
}

bool makeCopy(const std::string& animationFile, const std::string& slotFolder, FrameCopy& copy,
              bool digest, std::string& error) {
  const std::string path = slotFolder + copy.spelling;
  if (!succeeded(cloneFile(animationFile, path), error)) return false;
  for (const std::string& alias : copy.aliases) {
    if (!succeeded(makeLink(copy.spelling, slotFolder + alias, LinkExisting::replace), error)) {
      return false;
    }
  }
  copy.digested = digest;
  if (digest) {
    bool read = false;
    copy.digest = digestOf(path, read);
    if (!read) {
      error = "cannot read " + path;
      return false;
    }
  }
  return true;
}

bool digestChanged(const std::string& slotFolder, const FrameCopy& copy) {
  bool read = false;
  const uint64_t now = digestOf(slotFolder + copy.spelling, read);
  return !read || now != copy.digest;
}

}  // namespace kvx::run
