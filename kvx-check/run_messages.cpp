#include "kvx-check/run_messages.h"

#include "kvx-check/name_rules.h"
#include "kvx-check/spelling.h"
#include "text/numbers.h"
#include "text/strings.h"

namespace kvx::check {
namespace {

// The token of a line that a message of the run is about (1-based).
int tokenOf(MessageId id) {
  switch (id) {
    case MessageId::commandExpected:
    case MessageId::unknownCommand:
    case MessageId::tooManyVariables:
    case MessageId::incompleteKeyframed:
    case MessageId::incompleteRepeating:
    case MessageId::repeatingDefinedAgain:
      return 1;
    default:
      // A command's parameter; a key's frame; the "REP" (or its absence)
      // that clashes with a variable's kind.
      return 2;
  }
}

Severity severityOf(DiagnosticClass d) {
  // A class other than warning counts as an error.
  return d == DiagnosticClass::warning ? Severity::warning : Severity::error;
}

// The repair of a command word one edit from a known one: the known word,
// in lower case where the line spells the word so.
std::optional<Replacement> commandRepair(const ControlStatement& s) {
  const std::optional<NearestCommand> nearest = nearestCommand(s.tokens[1]);
  if (!nearest || nearest->edits != 1 || s.tokenCount < 1) return std::nullopt;
  const size_t column = s.columns[0];
  const size_t length = s.tokens[1].size() - 1;  // without the "="
  const std::string spelt = s.text.substr(column - 1, length);
  std::string word(nearest->word);
  // The second test leaves out words without letters, which equal both their forms. If START is
  // the nearest word, "stat=" at column 1 gives column 1, length 4 and "start", while "Stat="
  // keeps the known word's own case.
  if (spelt == lowerCase(spelt) && spelt != upperCase(spelt)) word = lowerCase(word);
  return Replacement{column, length, word};
}

void markRunMessage(Finding& f, const RecordedDiagnostic& d) {
  // The bare text is kept here, without the hint or reason that the finding's own message may
  // carry.
  f.runMessage = d.message;
  f.runMessageId = d.id;
}

}  // namespace

void addLineMessages(Findings& findings, const ControlFile& c, const StatementRead& read) {
  const ControlStatement& s = read.statement;
  for (const RecordedDiagnostic& d : read.diagnostics) {
    std::string message = d.message;
    if (d.id == MessageId::unknownCommand) message += commandHint(s.tokens[1]);
    Finding& f = addAt(findings, c, s, tokenOf(d.id), codeOf(d.id), message);
    // The class recorded by the run decides the severity, replacing what addAt set.
    f.severity = severityOf(d.diagnosticClass);
    markRunMessage(f, d);
    if (d.id == MessageId::unknownCommand) f.fix = commandRepair(s);
  }
  if (read.runEnds) {
    addAtLine(findings, c, s.line, Code::runStopsHere,
              "a run stops at this line; the check reads on");
  }
}

void addFrameRangeMessages(Findings& findings, const ControlFile& c) {
  const RunSettings& r = c.settings;
  const ControlStatement* start = c.lastCommand("START");
  const ControlStatement* stop = c.lastCommand("STOP");
  const ControlStatement* frames = c.lastCommand("FRAMES");
  const std::string startText = formatInteger(r.startFrame);
  const std::string stopText = formatInteger(r.stopFrame);
  const std::string framesText = formatInteger(r.frames);
  for (const RecordedDiagnostic& d : c.rangeMessages) {
    std::string why;
    const ControlStatement* at = nullptr;
    if (d.id == MessageId::startFollowsStop) {
      if (frames == nullptr && stop == nullptr) {
        why = "no FRAMES= is given, so there are no frames";
        at = start;
      } else {
        // With START=10, FRAMES=8 and no STOP=, this reads "the start frame is 10 and the stop
        // frame 8, the number of frames set by FRAMES=" and is placed at START.
        why = "the start frame is " + startText + " and the stop frame " + stopText +
              (stop == nullptr ? ", the number of frames set by FRAMES=" : "");
        at = start != nullptr ? start : stop != nullptr ? stop : frames;
      }
    } else if (d.id == MessageId::startOutOfRange) {
      why = "the start frame is " + startText + " but FRAMES= gives only " + framesText;
      at = start;
    } else {
      why = "the stop frame is " + stopText + " but FRAMES= gives only " + framesText;
      at = stop;
    }
    markRunMessage(
        addAtOrToFile(findings, c, at, 2, codeOf(d.id), d.message + " (" + why + ")"), d);
  }
}

void addOpenFailure(Findings& findings, const ControlFile& c) {
  const RunName name = runName(c.controlFileName);
  std::string why;
  if (c.baseNameRefused) {
    why = "the batch file may not name " + c.settings.baseName +
          ", whose characters a batch interpreter would act on";
  } else if (name.refused) {
    why = name.deviceName ? "the DOS name rules refuse the name: a DOS device name"
                          : "the DOS name rules refuse the name";
  } else if (name.form != c.controlFileName) {
    why = "the DOS name rules shorten the name to " + name.form;
  }
  addRunMessage(findings, c, nullptr, MessageId::unableToOpenControlFile, c.controlFileName, why);
}

Finding& addRunMessage(Findings& findings, const ControlFile& c, const ControlStatement* s,
                       MessageId id, const std::string& value, const std::string& why) {
  return addRunMessage(findings, c, s, id, {std::string_view(value)}, why);
}

Finding& addRunMessage(Findings& findings, const ControlFile& c, const ControlStatement* s,
                       MessageId id, std::initializer_list<std::string_view> values,
                       const std::string& why) {
  // The messages without a heading (from startFollowsStop on) each end
  // the run: after one of them the run prints no other.
  bool ended = false;
  for (const Finding& earlier : findings) {
    ended = ended || (earlier.runMessageId && *earlier.runMessageId >= MessageId::startFollowsStop);
  }
  const std::string message = messageText(id, values);
  Finding& f = addAtOrToFile(findings, c, s, 2, codeOf(id),
                             why.empty() ? message : message + " (" + why + ")");
  if (!ended) {
    f.runMessage = message;
    f.runMessageId = id;
  }
  return f;
}

}  // namespace kvx::check
