/*
 * Scans a Markdown text once from top to bottom and turns each marker, with the block after it,
 * into a Sample. The main loop and codeBlock advance the same index, so the lines of a marked
 * block are not scanned again as markers or stray transcripts. File blocks only gather in a list,
 * which a later "files" sample copies as it stands, so document order matters. A malformed marker
 * yields a Sample with its error set, and the scan goes on.
 */
#include "tests/docs/samples.h"

#include <sstream>
#include <string_view>

namespace kvx::docs {
namespace {

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool blank(std::string_view line) { return line.find_first_not_of(' ') == std::string_view::npos; }

// The result is a view into the caller's text, which must outlive it.
std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The code block that starts at or after `at` (blank lines skipped): its
// lines, without the fence or the four blanks of indentation. `at` moves
// past it. Empty when no code block follows.
std::vector<std::string> codeBlock(const std::vector<std::string>& lines, size_t& at, bool& found) {
  found = false;
  std::vector<std::string> block;
  while (at < lines.size() && blank(lines[at])) ++at;
  if (at == lines.size()) return block;
  if (lines[at].starts_with("```")) {
    for (++at; at < lines.size() && !lines[at].starts_with("```"); ++at) block.push_back(lines[at]);
    // An unclosed fence runs to the end of the text and leaves `found` false.
    found = at < lines.size();
    if (found) ++at;
    return block;
  }
  // `at` stays on this line, so the caller scans it next; it may be a marker itself.
  if (!lines[at].starts_with("    ")) return block;
  found = true;
  // Blank lines do not end an indented block, since output may contain them; those at its end are
  // dropped afterwards.
  for (; at < lines.size(); ++at) {
    if (blank(lines[at])) {
      block.push_back("");
    } else if (lines[at].starts_with("    ")) {
      block.push_back(lines[at].substr(4));
    } else {
      break;
    }
  }
  while (!block.empty() && block.back().empty()) block.pop_back();
  return block;
}

std::string joined(const std::vector<std::string>& lines, size_t from, size_t to,
                   std::string_view end) {
  std::string text;
  for (size_t i = from; i < to; ++i) text += lines[i] + std::string(end);
  return text;
}

}  // namespace

std::vector<Sample> findSamples(const std::string& document, const std::string& text) {
  std::vector<Sample> samples;
  std::vector<SampleFile> files;
  const std::vector<std::string> lines = splitLines(text);
  size_t at = 0;
  bool fenced = false;  // inside an unmarked fenced block
  while (at < lines.size()) {
    const std::string& raw = lines[at];
    std::string_view line = trim(raw);
    const int markerLine = static_cast<int>(at) + 1;
    ++at;
    Sample sample;
    sample.document = document;
    sample.line = markerLine;
    // Both fences of a marked block are consumed by codeBlock, so they do not toggle this.
    if (raw.starts_with("```")) fenced = !fenced;
    // A transcript that no marker names would drift unseen.
    if (raw.starts_with("    $ ") || (fenced && raw.starts_with("$ "))) {
      sample.error = "a transcript (\"$ \" line) without a sample marker before its block";
      samples.push_back(sample);
      continue;
    }
    if (!line.starts_with("<!-- sample")) continue;
    bool found = false;
    // Read before the marker is checked, so that a rejected marker's "$ " lines are not reported a
    // second time.
    const std::vector<std::string> block = codeBlock(lines, at, found);
    if (!line.ends_with("-->")) {
      sample.error = "the marker does not end with --> on its own line";
      samples.push_back(sample);
      continue;
    }
    // Cuts the 11 characters of "<!-- sample" and the 3 of "-->": "<!-- sample in files -->"
    // leaves "in files".
    std::string_view body = trim(line.substr(11, line.size() - 11 - 3));
    if (!found) {
      sample.error = "no code block follows the marker";
      samples.push_back(sample);
      continue;
    }

    if (body.starts_with("file ")) {
      std::string_view name = trim(body.substr(5));
      bool crlf = false;
      if (name.ends_with(" crlf")) {
        crlf = true;
        name = trim(name.substr(0, name.size() - 5));
      }
      files.push_back({std::string(name), joined(block, 0, block.size(), crlf ? "\r\n" : "\n")});
      continue;
    }
    if (!body.starts_with("in ")) {
      sample.error = "a sample marker is \"sample in FOLDER\" or \"sample file NAME\"";
      samples.push_back(sample);
      continue;
    }
    body = trim(body.substr(3));
    std::string_view command;
    // Only the first colon splits; later ones stay in the command.
    if (const size_t colon = body.find(':'); colon != std::string_view::npos) {
      command = trim(body.substr(colon + 1));
      body = trim(body.substr(0, colon));
    }
    sample.folder = std::string(body);
    if (sample.folder == "files") sample.files = files;

    const bool transcript = !block.empty() && block.front().starts_with("$ ");
    if (!command.empty()) sample.steps.push_back({std::string(command), "", !transcript});
    if (!transcript) {
      if (command.empty()) {
        sample.error = "the block holds no \"$ \" line and the marker no command";
      } else {
        sample.steps.back().output = joined(block, 0, block.size(), "\n");
      }
    } else {
      // `i` is always at a "$ " line. For "$ kvx a", "one", "", "two", "$ ls", "A.KVX", `next`
      // stops at 4, giving "one\n\ntwo\n", then at 6.
      for (size_t i = 0; i < block.size();) {
        size_t next = i + 1;
        while (next < block.size() && !block[next].starts_with("$ ")) ++next;
        sample.steps.push_back({block[i].substr(2), joined(block, i + 1, next, "\n"), true});
        i = next;
      }
    }
    samples.push_back(sample);
  }
  return samples;
}

}  // namespace kvx::docs
