#include "kvx-run/dependencies.h"

#include <algorithm>

#include "kvx-run/digest.h"
#include "kvx-run/scratch.h"
#include "text/strings.h"

namespace kvx::run {

bool Dependencies::begin(const std::string& animationFolder, const std::vector<std::string>& given,
                         std::string& error) {
  folder_ = animationFolder;
  for (const std::string& name : given) {
    Digest digest;
    const WholeFile read = env_.readBlocks(name.front() == '/' ? name : folder_ + "/" + name,
                                           [&digest](std::string_view bytes) { digest.add(bytes); });
    if (!read.ok()) {
      error = "--depends " + name + ": cannot read it" +
              (read.notRegular ? ": not a regular file" : "");
      return false;
    }
    given_.push_back({name, digest.value(), false});
  }
  return true;
}

void Dependencies::useEntries(const std::set<std::string>& names) {
  listed_ = true;
  exact_.clear();
  entries_.clear();
  for (const std::string& name : names) {
    if (name == kStateFolder) continue;
    exact_.insert(name);
    // The exact name wins over another spelling of it.
    const std::string upper = upperCase(name);
    auto [at, added] = entries_.emplace(upper, name);
    if (!added && name == upper) at->second = name;
  }
}

void Dependencies::listOnce() {
  if (listed_) return;
  std::vector<FolderEntry> entries;
  std::string ignored;
  std::set<std::string> names;
  if (env_.listFolder(folder_, entries, ignored)) {
    for (FolderEntry& e : entries) names.insert(std::move(e.name));
  }
  useEntries(names);
}

bool Dependencies::digestOf(const std::string& name, Dependency& dependency) {
  const auto known = digests_.find(name);
  if (known != digests_.end()) {
    dependency = known->second;
    return true;
  }
  dependency = {name, 0, true, 0, 0};
  const std::string path = name.front() == '/' ? name : folder_ + "/" + name;
  const std::optional<FileLook> stamp = env_.look(path);
  if (!stamp || !stamp->regular) return false;
  dependency.size = stamp->size;
  dependency.modified = stamp->modified;
  const std::string cache = folder_ + "/" + kStateFolder + "/digests/" + hexText(run::digestOf(name));
  const std::string key = std::to_string(stamp->size) + " " + std::to_string(stamp->modified) +
                          " " + std::to_string(stamp->volume) + " " +
                          std::to_string(stamp->index) + " ";
  if (const std::optional<uint64_t> cached = cachedDigest(cache, key, name, stamp->modified)) {
    dependency.digest = *cached;
  } else {
    Digest digest;
    if (!env_.readBlocks(path, [&digest](std::string_view bytes) { digest.add(bytes); }).ok()) {
      return false;
    }
    dependency.digest = digest.value();
    std::string ignored;
    if (env_.makeFolders(cache.substr(0, cache.rfind('/')), ignored)) {
      (void)env_.writeFile(cache, key + hexText(dependency.digest) + " " + name + "\n",
                           NewFile::replacing, ignored);
    }
  }
  digests_[name] = dependency;
  return true;
}

std::optional<uint64_t> Dependencies::cachedDigest(const std::string& cache,
                                                   const std::string& key,
                                                   const std::string& name, int64_t modified) {
  const WholeFile read = env_.readFile(cache);
  const std::string tail = " " + name + "\n";
  if (!read.ok() || read.bytes.size() != key.size() + 16 + tail.size() ||
      read.bytes.compare(0, key.size(), key) != 0 ||
      read.bytes.compare(key.size() + 16, std::string::npos, tail) != 0) {
    return std::nullopt;
  }
  // A file changed within the file system's tick after it was digested
  // keeps its stamp: a digest is trusted only when the file was last
  // written well before the digest was.
  const std::optional<FileLook> written = env_.look(cache);
  if (!written || modified + kRacyStampNanoseconds >= written->modified) return std::nullopt;
  const std::string hex = read.bytes.substr(key.size(), 16);
  if (hex.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
  return std::stoull(hex, nullptr, 16);
}

namespace {

// A word of the command and what the shell makes of it.
struct Word {
  std::string text;      // quotes taken off
  bool program = false;  // the first word of a command
  bool input = false;    // the target of "<"
  bool output = false;   // the target of ">" or ">>"
};

// The command's words as /bin/sh splits them: blanks between words, quotes
// and backslashes taken off, ";", "|" and "&" ending a command, and the
// redirections "<", ">" and ">>" (with a number or "&" before them) marking
// the word after them. Expansions are left as they stand.
std::vector<Word> shellWords(std::string_view command) {
  std::vector<Word> words;
  Word word;
  bool inWord = false, nextProgram = true, nextInput = false, nextOutput = false;
  auto finish = [&] {
    if (!inWord) return;
    word.program = nextProgram && !nextInput && !nextOutput;
    word.input = nextInput;
    word.output = nextOutput;
    if (word.program) nextProgram = false;
    nextInput = nextOutput = false;
    words.push_back(std::move(word));
    word = Word{};
    inWord = false;
  };
  for (size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      finish();
    } else if (c == ';' || c == '|' || c == '&') {
      if (c == '&' && i + 1 < command.size() && command[i + 1] == '>') continue;
      finish();
      nextProgram = true;
    } else if (c == '<' || c == '>') {
      // "2>" and "&>": the number belongs to the redirection.
      if (inWord && word.text.find_first_not_of("0123456789") == std::string::npos) {
        word = Word{};
        inWord = false;
      }
      finish();
      if (c == '>' && i + 1 < command.size() && command[i + 1] == '>') ++i;
      if (i + 1 < command.size() && command[i + 1] == '&') ++i;  // ">&2": a descriptor
      (c == '<' ? nextInput : nextOutput) = true;
    } else if (c == '\'' || c == '"') {
      inWord = true;
      const size_t close = command.find(c, i + 1);
      const size_t end = close == std::string_view::npos ? command.size() : close;
      for (size_t k = i + 1; k < end; ++k) {
        if (c == '"' && command[k] == '\\' && k + 1 < end) ++k;
        word.text += command[k];
      }
      i = end;
    } else if (c == '\\' && i + 1 < command.size()) {
      inWord = true;
      word.text += command[++i];
    } else {
      inWord = true;
      word.text += c;
    }
  }
  finish();
  return words;
}

}  // namespace

std::optional<std::string> Dependencies::nameFor(std::string_view word) {
  if (word.empty()) return std::nullopt;
  if (word.find('/') != std::string_view::npos) {
    std::string name(word);
    while (name.rfind("./", 0) == 0) name.erase(0, 2);
    const std::optional<FileLook> look = env_.look(name.front() == '/' ? name : folder_ + "/" + name);
    if (!look || !look->regular) return std::nullopt;
    return name;
  }
  const std::string spelled(word);
  if (exact_.count(spelled) != 0) return spelled;
  const auto entry = entries_.find(upperCase(word));
  if (entry == entries_.end()) return std::nullopt;
  return entry->second;
}

std::vector<Dependency> Dependencies::of(std::string_view command,
                                         const std::vector<std::string>& leaveOut) {
  listOnce();
  std::vector<Dependency> found = given_;
  for (const Word& w : shellWords(command)) {
    if (w.program || w.output) continue;
    std::vector<std::string_view> candidates = {w.text};
    const std::string_view word = w.text;
    if (!w.input && word.size() > 2 && (word[0] == '+' || word[0] == '-') &&
        isAsciiLetter(word[1])) {
      candidates.push_back(word.substr(2));
    }
    for (std::string_view candidate : candidates) {
      const std::optional<std::string> name = nameFor(candidate);
      if (!name) continue;
      const std::string upper = upperCase(*name);
      bool left = false;
      for (const std::string& out : leaveOut) left = left || upperCase(out) == upper;
      for (const Dependency& d : found) left = left || d.name == *name;
      Dependency dependency;
      if (!left && digestOf(*name, dependency)) found.push_back(dependency);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace kvx::run
