#include "kvx-check/template_checks.h"

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "kvx-check/run_messages.h"
#include "kvx-check/shown.h"
#include "kvx-check/spelling.h"
#include "output/frame_context.h"
#include "output/last_line_end.h"
#include "output/output_state.h"
#include "output/substitute.h"
#include "text/console.h"
#include "text/files.h"
#include "text/numbers.h"
#include "text/strings.h"

namespace kvx::check {
namespace {

bool isWordByte(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
}

// The markers in the order the run's substitution applies them at the
// first rendered frame (frame 1 when none is): its own marker set, so that
// which built-ins take part (the character marker only from frame 64 to
// 254) is the run's rule. `variable` is 0 for a built-in; `frameNumber`
// marks the frame-number marker.
struct Marker {
  std::string text;
  int variable;
  bool frameNumber = false;
};

std::vector<Marker> markerOrder(const ControlFile& c) {
  const int rendered = firstRenderedFrame(c);
  const FrameContext frame = makeFrameContext(static_cast<int16_t>(rendered == 0 ? 1 : rendered));
  MarkerSet set;
  set.prepare(frame, BuiltInMarkers::replaced, c.settings.variableIndicator, c.definedTable);
  const size_t builtIns = set.size() - static_cast<size_t>(c.definedTable.count);
  std::vector<Marker> order;
  for (size_t i = 0; i < set.size(); ++i) {
    const int variable = i < builtIns ? 0 : static_cast<int>(i - builtIns) + 1;
    order.push_back({set.find(i), variable, i == 0 && builtIns > 0});
  }
  return order;
}

std::string valueAt(const ControlFile& c, int variable, size_t frame) {
  if (frame > c.frames.values.size()) return "";
  return formatSingle(c.frames.values[frame - 1][static_cast<size_t>(variable) - 1]);
}

// Each marker that names no variable, told once: where it first stands
// (the finding's index) and how often it stands in the template.
using UnknownMarkers = std::map<std::string, std::pair<size_t, int>>;

// Calls `visit(p, end, taken)` for each marker-like word of `upper` (the
// indicator, then letters, digits and "_"), which stands at [p, end), with
// the marker put in there (nullptr for none), and goes on after it.
template <class Visit>
void forEachMarkerWord(const std::string& upper, char indicator, const std::vector<Marker>& order,
                       Visit visit) {
  size_t p = 0;
  while ((p = upper.find(indicator, p)) != std::string::npos) {
    size_t end = p + 1;
    while (end < upper.size() && isWordByte(upper[end])) ++end;
    const Marker* taken = nullptr;
    for (const Marker& m : order) {
      if (upper.compare(p, m.text.size(), m.text) == 0) {
        taken = &m;
        break;
      }
    }
    visit(p, end, taken);
    if (taken == nullptr) {
      p = end > p + 1 ? end : p + 1;
    } else {
      p += taken->text.size();
    }
  }
}

// What the scan of the command line and the template's lines shares: the
// variables whose markers are put in, and the markers that name none.
struct MarkerScan {
  Findings& findings;
  const ControlFile& c;
  const std::vector<Marker>& order;
  std::vector<bool> used;
  UnknownMarkers unknown;

  // Marks the variables whose markers the command line puts in; the
  // command line's own findings are another check's.
  void markUsed(const std::string& upper) {
    forEachMarkerWord(upper, c.settings.variableIndicator[0], order,
                      [&](size_t, size_t, const Marker* taken) {
                        if (taken != nullptr && taken->variable > 0) {
                          used[static_cast<size_t>(taken->variable) - 1] = true;
                        }
                      });
  }

  // The same for line `line` of the template `file`, reporting what goes
  // wrong.
  void scanLine(const std::string& upper, const std::string& raw, int64_t line,
                const std::string& file) {
    forEachMarkerWord(upper, c.settings.variableIndicator[0], order,
                      [&](size_t p, size_t end, const Marker* taken) {
                        look(upper.substr(p, end - p), p, end, taken, raw, line, file);
                      });
  }

  void look(const std::string& word, size_t p, size_t end, const Marker* taken,
            const std::string& raw, int64_t line, const std::string& file) {
    auto report = [&](Code code, const std::string& message) {
      addToOtherFile(findings, file, line, p + 1, code, message, raw).length = word.size();
    };
    if (taken == nullptr) {
      if (const auto seen = unknown.find(word); seen != unknown.end()) {
        ++seen->second.second;
      } else if (word.size() > 1) {
        unknown[word] = {findings.size(), 1};
        std::string hint;
        std::string nearestName;
        int best = 3;
        for (const Marker& m : order) {
          if (m.variable == 0) continue;
          const int d = editDistance(word, m.text);
          if (d < best) {
            best = d;
            hint = " (did you mean " + m.text + "?)";
            nearestName = m.text;
          }
        }
        report(Code::unknownMarker, "the marker " + raw.substr(p, word.size()) +
               " names no variable: it stays in the frame file as it is" + hint);
        // One edit from a variable's marker: its name is the safe repair.
        if (best == 1) findings.back().fix = Replacement{p + 1, word.size(), nearestName};
      }
      return;
    }
    if (taken->variable > 0) used[static_cast<size_t>(taken->variable) - 1] = true;
    if (taken->text.size() < word.size()) {
      const std::string rest = raw.substr(p + taken->text.size(), end - p - taken->text.size());
      // The first frame the run renders (1 when it renders none).
      const int rendered = firstRenderedFrame(c);
      const size_t frame = rendered == 0 ? 1 : static_cast<size_t>(rendered);
      std::string becomes;
      if (taken->variable > 0) {
        becomes = valueAt(c, taken->variable, frame) + rest;
      } else if (taken->frameNumber) {
        becomes = formatInteger(static_cast<int16_t>(frame)) + rest;
      }
      std::string message = (taken->variable > 0 ? "the variable " : "the built-in marker ") +
                            taken->text + " begins the word " + raw.substr(p, word.size()) +
                            " and is replaced there, leaving \"" + rest + "\" after it";
      if (!becomes.empty()) message += " (" + becomes + " at frame " + std::to_string(frame) + ")";
      report(Code::markerInLongerWord, message);
    }
  }
};

// What LF line ends mean for the run and its frame files. `oneLine`: the
// template holds no CR, so the run reads it as one line, its last, and the
// frame file ends as lastLineEnd says; `last` is that line.
std::string lineFeedsNoteText(bool oneLine, std::string_view last) {
  const std::string counted =
      "; the lines and columns here are counted at LF, as an editor shows them";
  if (!oneLine) {
    return "some lines of the template end in LF alone: the frame files keep those LF line "
           "ends as they stand and end the other lines with CR LF" + counted;
  }
  return std::string("the template's lines end in LF alone: the frame files keep your LF line "
                     "ends") +
         (lastLineEnd(last).empty() ? "" : ", with a LF added after the last line, which has none") +
         counted;
}

}  // namespace

void checkTemplate(Findings& findings, const ControlFile& c) {
  if (c.settings.variableIndicator.size() != 1) return;
  const std::vector<Marker> order = markerOrder(c);

  // The command line's markers: its variables are always put in.
  const std::string& command = c.settings.commandTemplate;
  MarkerScan scan{
      findings, c, order, std::vector<bool>(static_cast<size_t>(c.definedTable.count), false), {}};
  scan.markUsed(command);

  Console quiet = Console::capturing();
  FileTable files(quiet);
  // A source that a rendered frame cannot open is the run's message
  // (run_files.h).
  if (!files.openForReading(c.settings.sourceFileName, kSourceChannel).ok()) return;
  const std::string file = displayName(files.hostPath(kSourceChannel));
  std::string raw;
  // Lines as an editor counts them: a LF, which the run reads as an
  // ordinary byte of its line, ends one too.
  int64_t line = 0;
  int64_t linesRead = 0;
  std::optional<size_t> lineFeedsNote;  // the note's index among the findings
  for (;;) {
    const Result<bool> atEnd = files.atEndOfFile(kSourceChannel);
    if (!atEnd.ok() || atEnd.value()) break;
    if (!files.readLine(kSourceChannel, raw).ok()) break;
    ++linesRead;
    if (!lineFeedsNote && holds(raw, '\n')) {
      lineFeedsNote = findings.size();
      addToOtherFile(findings, file, 0, 0, Code::templateLineFeeds, "", "");
    }
    size_t start = 0;
    for (;;) {
      const size_t lf = raw.find('\n', start);
      const std::string piece = raw.substr(start, lf == std::string::npos ? lf : lf - start);
      ++line;
      scan.scanLine(upperCase(piece), piece, line, file);
      if (lf == std::string::npos || lf + 1 == raw.size()) break;
      start = lf + 1;
    }
  }
  files.closeAll();
  if (lineFeedsNote) {
    findings[*lineFeedsNote].message = lineFeedsNoteText(linesRead == 1, raw);
  }
  for (const auto& [word, where] : scan.unknown) {
    if (where.second > 1) {
      findings[where.first].message +=
          "; it stands " + std::to_string(where.second) + " times in the template";
    }
  }

  for (int n = 1; n <= c.definedTable.count; ++n) {
    if (scan.used[static_cast<size_t>(n) - 1]) continue;
    const DefinitionLines& defined = c.definitions[static_cast<size_t>(n) - 1];
    if (defined.count == 0) continue;
    addAt(findings, c, defined.first, 1, Code::unusedVariable,
          "the variable " + c.definedTable[n].name + " is never used: neither the template " +
              file + " nor the render command holds its marker");
  }
}

}  // namespace kvx::check
