#include "kvx-run/batch_script.h"

#include <cctype>
#include <initializer_list>
#include <iterator>

#include "output/batch_header.h"
#include "text/strings.h"

namespace kvx::run {
namespace {

// The blank-separated words of a trimmed line.
std::vector<std::string_view> wordsOf(std::string_view line) {
  // The words are views into `line`, so they last only as long as its bytes. Only the blank
  // separates words; a tab stays part of one.
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    const size_t start = at;
    while (at < line.size() && line[at] != ' ') ++at;
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

// The text after the first word and the one blank that ends it: what echo
// prints, blanks and all.
std::string afterWord(std::string_view trimmed, size_t wordEnd) {
  // The min covers a bare "echo": wordEnd + 1 is 5 there, past the size of 4, and substr would
  // throw.
  return std::string(trimmed.substr(std::min(trimmed.size(), wordEnd + 1)));
}

// "{%N}=={TEXT}": the argument number and the text, or false.
bool parseComparison(std::string_view word, int& argument, std::string& text) {
  // Eight bytes is the shortest form, "{%1}=={}" with an empty text. In "{%1}=={GO}" the digit is
  // at 2, "}=={" at 3 to 6, and the text starts at 7 with 10 - 8 = 2 bytes. The argument number is
  // a single digit.
  if (word.size() < 8 || word.substr(0, 2) != "{%" || word.back() != '}') return false;
  if (!std::isdigit(static_cast<unsigned char>(word[2])) || word.substr(3, 4) != "}=={") {
    return false;
  }
  argument = word[2] - '0';
  text = std::string(word.substr(7, word.size() - 8));
  return true;
}

// The frame number of "FrameN", or 0.
int labelFrame(std::string_view label) {
  if (label.size() < 6 || !equalIgnoringCase(label.substr(0, 5), "FRAME")) return 0;
  int frame = 0;
  for (char c : label.substr(5)) {
    if (!std::isdigit(static_cast<unsigned char>(c)) || frame > 9999) return 0;
    frame = frame * 10 + (c - '0');
  }
  return frame;
}

// The frame number that ends a frame file's name (its three-digit
// extension), or 0.
int extensionFrame(std::string_view name) {
  // The last three bytes must be digits, but the dot before them is not looked at. ANIM.007 gives
  // 7, and 000 gives 0, the same as no number.
  if (name.size() < 3) return 0;
  int frame = 0;
  for (char c : name.substr(name.size() - 3)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    frame = frame * 10 + (c - '0');
  }
  return frame;
}

// Why `word`, a name on a line that puts a frame in place, is no name kvx
// writes: a wildcard would make the line act on several files (archive
// members joined into one variable file), and on an archiver's line a word
// that begins with "-" is one of its options. Empty for a name.
std::string refusedName(std::string_view word, bool archiverLine) {
  if (word.find_first_of("*?") != std::string_view::npos) {
    return "a wildcard in the name \"" + std::string(word) + "\"";
  }
  // front() needs a word that is not empty, which wordsOf ensures.
  if (archiverLine && word.front() == '-') {
    return "an option in place of a name: \"" + std::string(word) + "\"";
  }
  return {};
}

class Reader {
 public:
  Reader(std::string_view bytes, const std::string& fileName)
      : lines_(batchLines(bytes)), fileName_(fileName) {}

  ReadScript read() {
    expectHeader();
    while (ok() && next_ < lines_.size()) statement();
    return std::move(result_);
  }

 private:
  bool ok() const { return result_.ok(); }

  void fail(size_t index, const std::string& why) {
    // Only the first error is kept, so a later call cannot replace the line that caused it.
    // `index` counts from 0 and the message from 1.
    if (!ok()) return;
    result_.error = fileName_ + ":" + std::to_string(index + 1) + ": not a KVX batch file: " + why;
  }

  // False, with the line refused, when one of `names` is no name kvx writes.
  bool namesHold(size_t index, std::initializer_list<std::string_view> names,
                 bool archiverLine = false) {
    for (std::string_view name : names) {
      const std::string why = refusedName(name, archiverLine);
      if (!why.empty()) {
        fail(index, why);
        return false;
      }
    }
    return true;
  }

  std::string_view trimmed(size_t index) const { return trimBlanks(lines_[index]); }

  void expectHeader() {
    for (size_t i = 0; i < std::size(kBatchHeader); ++i) {
      if (lines_.size() <= i || !equalIgnoringCase(trimmed(i), kBatchHeader[i])) {
        fail(std::min(i, lines_.size()),
             "line " + std::to_string(i + 1) + " must be \"" + std::string(kBatchHeader[i]) + "\"");
        return;
      }
    }
    next_ = 2;
  }

  void add(BatchStatement::Kind kind, size_t index, BatchStatement s = {}) {
    s.kind = kind;
    s.line = static_cast<int>(index + 1);
    result_.script.statements.push_back(std::move(s));
  }

  void statement() {
    // next_ moves on before the line is looked at, so every way out of here makes progress and the
    // loop in read() ends.
    const size_t index = next_++;
    const std::string_view line = trimmed(index);
    if (line.empty()) return;
    if (line.front() == ':') {
      BatchStatement s;
      s.name = std::string(trimBlanks(line.substr(1)));
      add(BatchStatement::Kind::label, index, std::move(s));
      return;
    }
    const std::vector<std::string_view> words = wordsOf(line);
    const std::string verb = upperCase(words[0]);
    // Like a blank line, a remark adds no statement, so a label above it is still the last
    // statement when frameBlock looks for one.
    if (verb == "REM") return;
    if (verb == "GOTO" && words.size() == 2) {
      BatchStatement s;
      s.name = std::string(words[1]);
      add(BatchStatement::Kind::jump, index, std::move(s));
      return;
    }
    if (verb == "IF") return condition(index, words, line);
    if (verb == "ECHO") {
      BatchStatement s;
      s.text = afterWord(line, words[0].size());
      add(BatchStatement::Kind::echo, index, std::move(s));
      return;
    }
    if (verb == "COPY" && words.size() == 3) {
      if (!namesHold(index, {words[1], words[2]})) return;
      FrameBlock block;
      block.frameFile = std::string(words[1]);
      block.variableFile = std::string(words[2]);
      return frameBlock(index, std::move(block));
    }
    if (verb == "DEL" && words.size() == 2) {
      if (!namesHold(index, {words[1]})) return;
      return archiveBlock(index, std::string(words[1]));
    }
    fail(index, "unexpected line \"" + std::string(line) + "\"");
  }

  void condition(size_t index, const std::vector<std::string_view>& words, std::string_view line) {
    BatchStatement s;
    if (words.size() >= 4 && equalIgnoringCase(words[1], "NOT") &&
        parseComparison(words[2], s.argument, s.text) && s.text.empty() &&
        equalIgnoringCase(words[3], "ECHO")) {
      // The echo text is everything after "echo ", as the line spells it.
      const size_t echoAt = words[3].data() - line.data();
      s.text = afterWord(line, echoAt + words[3].size());
      add(BatchStatement::Kind::echoIfGiven, index, std::move(s));
      return;
    }
    if (words.size() == 4 && parseComparison(words[1], s.argument, s.text) &&
        equalIgnoringCase(words[2], "GOTO")) {
      s.name = std::string(words[3]);
      add(BatchStatement::Kind::jumpIfArgument, index, std::move(s));
      return;
    }
    fail(index, "unexpected line \"" + std::string(line) + "\"");
  }

  // "del VAR", "pkunzip -o BASE FILE", "ren FILE VAR", then the command.
  void archiveBlock(size_t index, std::string variableFile) {
    std::vector<std::string_view> unzip, rename;
    if (index + 2 < lines_.size()) {
      unzip = wordsOf(trimmed(index + 1));
      rename = wordsOf(trimmed(index + 2));
    }
    if (unzip.size() != 4 || !equalIgnoringCase(unzip[0], "PKUNZIP") || unzip[1] != "-o") {
      return fail(index + 1, "expected \"pkunzip -o\" after \"del\"");
    }
    if (!namesHold(index + 1, {unzip[2], unzip[3]}, true)) return;
    if (rename.size() == 3 && !namesHold(index + 2, {rename[1], rename[2]})) return;
    if (rename.size() != 3 || !equalIgnoringCase(rename[0], "REN") ||
        !equalIgnoringCase(rename[1], unzip[3]) || !equalIgnoringCase(rename[2], variableFile)) {
      return fail(index + 2, "expected \"ren " + std::string(unzip[3]) + " " + variableFile + "\"");
    }
    FrameBlock block;
    block.fromArchive = true;
    block.archive = std::string(unzip[2]);
    block.frameFile = std::string(unzip[3]);
    block.variableFile = std::move(variableFile);
    next_ = index + 3;
    frameBlock(index, std::move(block));
  }

  // The put-in-place lines have been read; the command line follows.
  void frameBlock(size_t first, FrameBlock block) {
    if (next_ >= lines_.size()) return fail(first, "a frame block without its command line");
    // Only the indent goes. The line is not checked in any way, so even a blank one is taken as
    // the command.
    block.command = std::string(trimLeft(lines_[next_++]));
    block.line = static_cast<int>(first + 1);
    const auto& statements = result_.script.statements;
    // The label counts only when it is the statement directly before the block. Without one, or
    // with a name that is not "FrameN", the frame number comes from the file name.
    if (!statements.empty() && statements.back().kind == BatchStatement::Kind::label) {
      block.frame = labelFrame(statements.back().name);
    }
    // A frame's file ends with its frame's three digits, which the label
    // names too.
    const int fileFrame = extensionFrame(block.frameFile);
    // A block under Frame7 that copies ANIM.008 is refused here.
    if (block.frame != 0 && fileFrame != block.frame) {
      return fail(first, "the frame file " + block.frameFile + " in the block for frame " +
                             std::to_string(block.frame));
    }
    if (block.frame == 0) block.frame = fileFrame;
    if (block.frame == 0) return fail(first, "no frame number for " + block.frameFile);
    // All earlier blocks are searched before the order test, so frames 5, 7, 5 are reported as a
    // second block for 5 and not as a wrong order.
    for (const FrameBlock& other : result_.script.blocks) {
      if (other.frame == block.frame) {
        return fail(first, "a second block for frame " + std::to_string(block.frame));
      }
    }
    // KVX writes the blocks in rising frame order.
    const std::vector<FrameBlock>& blocks = result_.script.blocks;
    if (!blocks.empty() && blocks.back().frame > block.frame) {
      return fail(first, "a block for frame " + std::to_string(block.frame) +
                             " after the block for frame " + std::to_string(blocks.back().frame));
    }
    BatchStatement s;
    // The size before push_back is the index the new block gets, 0 for the first.
    s.block = static_cast<int>(result_.script.blocks.size());
    result_.script.blocks.push_back(std::move(block));
    add(BatchStatement::Kind::render, first, std::move(s));
  }

  std::vector<std::string> lines_;
  std::string fileName_;
  // Index of the first line not yet taken.
  size_t next_ = 0;
  ReadScript result_;
};

}  // namespace

std::vector<std::string> batchLines(std::string_view bytes) {
  const size_t end = bytes.find('\x1a');
  if (end != std::string_view::npos) bytes = bytes.substr(0, end);
  std::vector<std::string> lines;
  size_t at = 0;
  // Empty lines are kept so that indexes match the file's line numbers, while a LF at the very end
  // adds no further line.
  while (at < bytes.size()) {
    size_t lf = bytes.find('\n', at);
    if (lf == std::string_view::npos) lf = bytes.size();
    std::string_view line = bytes.substr(at, lf - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    at = lf + 1;
  }
  return lines;
}

ReadScript readBatchScript(std::string_view bytes, const std::string& fileName) {
  return Reader(bytes, fileName).read();
}

}  // namespace kvx::run
