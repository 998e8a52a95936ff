#include "kvx-check/fix.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kvx-check/outputs.h"
#include "text/console.h"
#include "text/output_file.h"
#include "text/whole_file.h"

namespace kvx::check {
namespace {

void tell(const std::string& message) {
  std::fprintf(stderr, "kvx-check: %s\n", message.c_str());
}

// A line of the file: its bytes and its own line end, as the reader splits
// them (CR LF, CR or LF alone).
struct Line {
  std::string_view text;
  std::string_view end;
};

// "A\r\nB" gives two lines, "A" with the end "\r\n" and "B" with an empty end. A line end at the
// very end of the file starts no further line, and an empty file has no lines.
std::vector<Line> linesOf(std::string_view bytes) {
  std::vector<Line> lines;
  size_t from = 0;
  while (from < bytes.size()) {
    const size_t at = std::min(bytes.find_first_of("\r\n", from), bytes.size());
    size_t next = at;
    if (at < bytes.size()) next += bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n' ? 2 : 1;
    lines.push_back({bytes.substr(from, at - from), bytes.substr(at, next - at)});
    from = next;
  }
  return lines;
}

// The views in `lines` point into `original`, so the object is filled in place by reference:
// copying or moving it, or changing `original` after the split, would leave them pointing at the
// wrong bytes.
struct Repairs {
  std::string path;
  std::string original;
  std::vector<Line> lines;
  std::map<int64_t, std::string> changed;  // line number to its new text
};

// The repaired lines of `c`'s control file, or the reason there are none.
FixOutcome repairsOf(const Check& c, Repairs& r) {
  if (!c.opened || c.controlFilePath.empty()) {
    tell(c.fileName + ": cannot repair a control file that cannot be read");
    return FixOutcome::refused;
  }
  r.path = c.controlFilePath;
  const WholeFile read = readWholeFile(r.path);
  if (!read.ok()) {
    tell(c.fileName + ": cannot read the control file again: " +
         std::string(faultMessage(read.fault)));
    return FixOutcome::refused;
  }
  r.original = read.bytes;
  r.lines = linesOf(r.original);
  // Every line a finding quotes must still be as the check read it.
  std::map<int64_t, std::vector<const Replacement*>> byLine;
  for (const Finding& f : c.findings) {
    // Findings without a column are passed over because addAtLine gives them no line text, and
    // comparing that would refuse an unchanged file. Line numbers of another file, such as the
    // template, mean nothing here.
    if (f.file != c.fileName || f.line <= 0 || f.column <= 0) continue;
    const size_t at = static_cast<size_t>(f.line) - 1;
    if (at >= r.lines.size() || r.lines[at].text != f.text) {
      tell(c.fileName + ": the file changed since it was checked; nothing is repaired");
      return FixOutcome::refused;
    }
    if (f.fix) byLine[f.line].push_back(&*f.fix);
  }
  for (auto& [line, fixes] : byLine) {
    std::string text(r.lines[static_cast<size_t>(line) - 1].text);
    // From the right, so that each column still stands where it was read;
    // a repair that overlaps the one after it is left out.
    std::sort(fixes.begin(), fixes.end(),
              [](const Replacement* a, const Replacement* b) { return a->column > b->column; });
    // In a line of 10 bytes the limit starts at 11, so a repair may reach the last byte. One at
    // column 8 of length 2 fits (10) and lowers the limit to 8; one at column 6 then fits with
    // length 2 (8) but not with length 3 (9).
    size_t limit = text.size() + 1;
    for (const Replacement* fix : fixes) {
      if (fix->column == 0 || fix->column + fix->length > limit) continue;
      text.replace(fix->column - 1, fix->length, fix->text);
      limit = fix->column;
    }
    r.changed[line] = text;
  }
  return FixOutcome::done;
}

std::string plural(size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// The repaired file: every line with its own line end, the repaired ones
// changed.
std::string repairedText(const Repairs& r) {
  std::string repaired;
  repaired.reserve(r.original.size());
  for (size_t i = 0; i < r.lines.size(); ++i) {
    const auto changed = r.changed.find(static_cast<int64_t>(i) + 1);
    repaired += changed != r.changed.end() ? std::string_view(changed->second) : r.lines[i].text;
    repaired += r.lines[i].end;
  }
  return repaired;
}

// The text cut at LF, each piece with its LF: the lines as diff and patch
// count them, whatever else (a CR alone) ends a line for the run.
std::vector<std::string_view> lineFeedLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t from = 0;
  while (from < text.size()) {
    const size_t lf = text.find('\n', from);
    const size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(from, next - from));
    from = next;
  }
  return lines;
}

}  // namespace

FixOutcome applyRepairs(const Check& c) {
  Repairs r;
  if (const FixOutcome o = repairsOf(c, r); o != FixOutcome::done) return o;
  if (r.changed.empty()) {
    tell(c.fileName + ": nothing to repair");
    return FixOutcome::done;
  }
  const std::string repaired = repairedText(r);
  // The last look before the file is replaced.
  const WholeFile again = readWholeFile(r.path);
  if (!again.ok() || again.bytes != r.original) {
    tell(c.fileName + ": the file changed while it was repaired; nothing is repaired");
    return FixOutcome::refused;
  }
  // A linked control file is repaired where the link leads; one with other
  // names in place, so that every name shows the repair.
  const Status written = writeOutputFile(r.path, repaired, OtherLinks::inPlace, r.original);
  if (!written.ok()) {
    tell("cannot repair " + c.fileName + ": " + std::string(written.reason()));
    return FixOutcome::failed;
  }
  tell(c.fileName + ": " + plural(r.changed.size(), "line") + " repaired");
  return FixOutcome::done;
}

FixOutcome showRepairs(const Check& c) {
  Repairs r;
  if (const FixOutcome o = repairsOf(c, r); o != FixOutcome::done) return o;
  if (r.changed.empty()) return FixOutcome::done;
  const TerminalKind kind = terminalKindOf(1);
  auto shown = [&](std::string_view text) {
    std::string out;
    appendAsItem(out, text, kind);
    return out;
  };
  // Hunks of LF lines, as patch applies them: a repair changes no line end,
  // so both texts have the same lines, and each that differs is a hunk.
  const std::string repaired = repairedText(r);
  const std::vector<std::string_view> before = lineFeedLines(r.original);
  const std::vector<std::string_view> after = lineFeedLines(repaired);
  auto line = [&](char mark, std::string_view text) {
    const bool ended = text.ends_with('\n');
    if (ended) text.remove_suffix(1);
    return mark + shown(text) + (ended ? "\n" : "\n\\ No newline at end of file\n");
  };
  std::string diff = "--- " + shown(c.fileName) + "\n+++ " + shown(c.fileName) + "\n";
  for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
    if (before[i] == after[i]) continue;
    const std::string number = std::to_string(i + 1);
    diff += "@@ -" + number + " +" + number + " @@\n";
    diff += line('-', before[i]);
    diff += line('+', after[i]);
  }
  return writeStream(stdout, diff) ? FixOutcome::done : FixOutcome::failed;
}

bool findingsRemain(const Check& c, bool werror) {
  for (const Finding& f : c.findings) {
    const bool repaired = f.fix && f.file == c.fileName && f.line > 0 && f.column > 0;
    if (repaired) continue;
    if (f.severity == Severity::error || (werror && f.severity == Severity::warning)) return true;
  }
  return false;
}

}  // namespace kvx::check
