#include "kvx-check/command_checks.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "output/frame_context.h"
#include "output/substitute.h"
#include "text/console.h"
#include "text/environment.h"
#include "text/files.h"
#include "text/program_search.h"
#include "text/strings.h"

namespace kvx::check {
namespace {

// Whether upper-casing changes a byte of `word` that is not part of a
// marker: a marker's letters give way to its value, whose case is its own.
// The markers are the command line's as the run makes it at the first
// rendered frame (built-ins only with COMMAND_VAR=ON), the first in the
// run's order that stands at a place taking it.
bool caseChangesOutsideMarkers(std::string_view word, const ControlFile& c) {
  const std::string upper = upperCase(word);
  const int rendered = firstRenderedFrame(c);
  MarkerSet set;
  set.prepare(makeFrameContext(static_cast<int16_t>(rendered == 0 ? 1 : rendered)),
              c.settings.commandVar ? BuiltInMarkers::replaced : BuiltInMarkers::left,
              c.settings.variableIndicator, c.definedTable);
  size_t p = 0;
  while (p < upper.size()) {
    size_t taken = 0;
    for (size_t i = 0; taken == 0 && i < set.size(); ++i) {
      const std::string& m = set.find(i);
      if (!m.empty() && upper.compare(p, m.size(), m) == 0) taken = m.size();
    }
    if (taken > 0) {
      p += taken;
      continue;
    }
    if (upper[p] != word[p]) return true;
    ++p;
  }
  return false;
}

bool holdsMarker(std::string_view word, const ControlFile& c) {
  return c.settings.variableIndicator.size() == 1 && holds(word, c.settings.variableIndicator[0]);
}

// A word of the typed command and its 1-based column in the line.
struct Word {
  std::string_view text;
  size_t column;
};

// Splits at blanks only, after the first "=". In "COMMAND=pov +Ia.pov" the words stand at columns
// 9 and 13. The words are views into the line, which must outlive them.
std::vector<Word> wordsAfterEquals(std::string_view line) {
  std::vector<Word> words;
  size_t p = line.find('=');
  if (p == std::string_view::npos) return words;
  ++p;
  while (p < line.size()) {
    if (line[p] == kBlank) {
      ++p;
      continue;
    }
    const size_t end = std::min(line.find(kBlank, p), line.size());
    words.push_back({line.substr(p, end - p), p + 1});
    p = end;
  }
  return words;
}

// The control file as kvx-run looks for it: the batch file's own name with
// ".KVX", beside it.
bool besideBatchFile(const ControlFile& c, FileTable& files) {
  if (c.fromStandardInput || c.controlFilePath.empty()) return false;
  const std::string& batch = c.settings.batchFileName;
  const size_t own = ownNameStart(batch);
  const std::string ownName = batch.substr(own);
  // "RUN.BAT" gives "RUN.KVX"; only the last extension goes, and a name without a point is kept
  // whole.
  const std::string candidate = batch.substr(0, own) + ownName.substr(0, ownName.find_last_of('.')) + ".KVX";
  const Result<ResolvedName> found = files.resolve(candidate, Purpose::reading);
  return found.ok() && found.value().kind == ResolvedName::Kind::file &&
         files.namesSameFile(candidate, c.controlFilePath, Purpose::reading);
}

}  // namespace

void checkCommandCase(Findings& findings, const ControlFile& c) {
  const ControlStatement* s = c.lastCommand("COMMAND");
  if (s == nullptr || c.settings.commandTemplate.empty()) return;
  Console quiet = Console::capturing();
  FileTable files(quiet);
  const std::vector<Word> words = wordsAfterEquals(s->text);
  if (words.empty()) return;
  const std::string_view program = words[0].text;
  const std::string programName = upperCase(lastNamePart(program));
  const bool povray = programName == "POVRAY" || programName == "POVRAY.EXE";

  // A word naming a file of the folder in neither the folder's case nor
  // upper case: no one runs a command that finds it, in the case typed or
  // in the batch file's. The repair is the folder's spelling.
  for (size_t i = 1; i < words.size(); ++i) {
    const bool option = povray && words[i].text.size() > 2 && words[i].text[0] == '+' &&
                        (upperCase(words[i].text.substr(1, 1)) == "I");
    const std::string_view word = option ? words[i].text.substr(2) : words[i].text;
    if (word.empty() || holdsMarker(word, c) || word.find_first_of("/\\:") != std::string_view::npos) {
      continue;
    }
    const Result<ResolvedName> found = files.resolve(word, Purpose::reading);
    if (!found.ok() || found.value().kind != ResolvedName::Kind::file) continue;
    const std::string& path = found.value().hostPath;
    const std::string entry = path.substr(ownNameStart(path));
    if (entry == word || entry == upperCase(word) || upperCase(entry) != upperCase(word)) continue;
    const size_t column = words[i].column + (option ? 2 : 0);
    Finding& f = addAtColumn(findings, c, *s, column, Code::commandCaseMatters,
                             "the render command names \"" + std::string(word) +
                                 "\", a file that the folder holds as " + entry +
                                 ": neither that case nor the batch file's upper case finds it; "
                                 "write it as the folder does");
    f.length = word.size();
    f.fix = Replacement{column, word.size(), entry};
  }

  // kvx-run finds the control file there and runs the case typed.
  if (besideBatchFile(c, files)) return;

  const std::string& batch = c.settings.batchFileName;
  const std::string advice =
      c.fromStandardInput
          ? "; kvx-run runs it in the case typed only from a control file beside the "
            "batch file or named by --control, or give the command with kvx-run --command"
          : "; kvx-run finds no control file beside the batch file " + batch +
                " to run it in the case typed: run kvx-run --control " + c.fileName + " " +
                batch + ", or give the command with kvx-run --command";
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string_view word = words[i].text;
    std::string what;
    if (povray && word.size() > 2 && word[0] == '+' &&
        (word[1] == 'O' || word[1] == 'o' || word[1] == 'I' || word[1] == 'i') &&
        caseChangesOutsideMarkers(word.substr(2), c)) {
      const bool output = word[1] == 'O' || word[1] == 'o';
      what = "povray is given \"" + upperCase(word) + "\" for \"" + std::string(word) + "\" and " +
             (output ? "names its output file in upper case"
                     : "looks for its scene under the upper-case name");
    } else if (!holdsMarker(word, c) && caseChangesOutsideMarkers(word, c)) {
      // A file of the folder that only the case typed names.
      const Result<ResolvedName> found = files.resolve(word, Purpose::reading);
      if (!found.ok() || found.value().kind != ResolvedName::Kind::file) continue;
      const std::string& path = found.value().hostPath;
      const std::string entry = path.substr(ownNameStart(path));
      if (entry == upperCase(entry) || upperCase(entry) != upperCase(word.substr(ownNameStart(word)))) {
        continue;
      }
      what = "its program is given \"" + upperCase(word) + "\" for \"" + std::string(word) +
             "\", a file that the folder holds as " + entry + ", not in upper case";
    } else {
      continue;
    }
    addAtColumn(findings, c, *s, words[i].column, Code::commandCaseMatters,
                "the render command is stored in upper case: " + what + advice)
        .length = word.size();
  }
}

void checkArchiver(Findings& findings, const ControlFile& c) {
  if (!c.settings.zip || firstRenderedFrame(c) == 0) return;
  const std::string path = programSearchPath();
  const bool pkzip = !findProgram("pkzip", path).empty();
  const bool pkunzip = !findProgram("pkunzip", path).empty();
  if (pkzip && pkunzip) return;
  // Without an interpreter of its own the run's archiver fails with the
  // shell's 127, the run's own message (run_files.h).
  if (!environment("COMSPEC") && !findProgram("pkzip", path).ends_with("/pkzip")) {
    return;
  }
  std::string message;
  if (!pkzip) {
    message = std::string("ZIP=ON, but no pkzip") + (pkunzip ? "" : " or pkunzip") +
              " is on PATH or in the installed libexec/kvx: the run ends at its first "
              "rendered frame, where pkzip moves the frame file into the archive";
  } else {
    message = "ZIP=ON, but no pkunzip is on PATH or in the installed libexec/kvx: the batch "
              "file's pkunzip lines fail (kvx-run takes the frame files out with unzip)";
  }
  Finding& f = addAtOrToFile(findings, c, c.lastCommand("ZIP"), 2, Code::archiverNotFound, message);
  if (pkzip) f.severity = Severity::warning;
}

}  // namespace kvx::check
