/*
 * Turns one tokenized control-file line into a change of the run settings, and settles the frame
 * range once the lines are applied. applyCommand cuts the "=" off token 1, searches kCommands from
 * the top and hands the matching handler a CommandCall; the handler's Flow goes back to the caller
 * unchanged. Number handlers share numberCommand and switches share switchCommand, so both report
 * through the same LineReport. checkFrameRange compares settings that separate lines set, so it
 * belongs after the last applied line.
 */
#include "control/commands.h"

#include <array>
#include <string>
#include <string_view>

#include "text/numbers.h"
#include "text/strings.h"

namespace kvx {
namespace {

// A number command: the value is stored when it converts, then checked; a
// number that does not fit 16 bits leaves the setting as it was.
Flow numberCommand(int16_t& setting, const std::string& parameter, int16_t low, int16_t high,
                   MessageId message, const LineReport& report, FaultStatus& faults) {
  // The range check reads the setting, not the parsed number. When conversion fails, the value
  // from before is checked: a setting still at 0 gives the range message, while an earlier valid
  // value passes and only the fault is recorded.
  Result<double> parsed = parseNumber(parameter);
  if (parsed.ok()) {
    // An out-of-range number is stored before it is refused, so under ERRORS=OFF it stays:
    // FRAMES=1200 prints the message and leaves 1200 for checkFrameRange to deal with.
    storeOrTrap(setting, roundToInt16(parsed.value()), faults);
  } else {
    faults.record(parsed.fault());
  }
  if (setting < low || setting > high) return report.error(message);
  return Flow::goOn;
}

// A switch that only turns on, with its one accepted parameter.
Flow switchCommand(bool& flag, const std::string& parameter, std::string_view accepted,
                   MessageId message, const LineReport& report) {
  // The comparison is exact, but readStatement has upper-cased the line, so "off" matches "OFF". A
  // refused parameter leaves the flag as it was, and an earlier line's setting is kept.
  if (parameter != accepted) return report.error(message);
  flag = true;
  return Flow::goOn;
}

// One command line as its handler sees it.
struct CommandCall {
  const std::string& parameter;  // token 2
  const std::string& line;       // the whole line, upper-cased and trimmed
  RunSettings& settings;
  const LineReport& report;
  FaultStatus& faults;
};

// The handler is a plain function pointer, so a table lambda cannot capture; whatever it needs
// must come through CommandCall.
struct CommandEntry {
  CommandWord command;
  Flow (*apply)(const CommandCall& call);
};

// Every command word and what it does. File-name commands take a default
// extension; number commands are checked against their range; switches
// accept one parameter only.
constexpr CommandEntry kCommands[] = {
    {{"ERRORS", CommandParameter::onlyValue},
     [](const CommandCall& c) {
       // Takes effect from the next line: the LineReport for this one has already copied the old
       // errorsOff.
       return switchCommand(c.settings.errorsOff, c.parameter, "OFF",
                            MessageId::errorsParameter, c.report);
     }},
    {{".BAT", CommandParameter::fileName},
     [](const CommandCall& c) {
       c.settings.batchFileName = withDefaultExtension(c.parameter, ".BAT");
       return Flow::goOn;
     }},
    {{".000", CommandParameter::fileName},
     [](const CommandCall& c) {
       c.settings.sourceFileName = withDefaultExtension(c.parameter, ".000");
       return Flow::goOn;
     }},
    {{".NNN", CommandParameter::fileName},
     [](const CommandCall& c) {
       c.settings.frameFilePrefix = withDefaultExtension(c.parameter, ".");
       return Flow::goOn;
     }},
    {{".VAR", CommandParameter::fileName},
     [](const CommandCall& c) {
       c.settings.variableFileName = withDefaultExtension(c.parameter, ".VAR");
       return Flow::goOn;
     }},
    {{"FRAMES", CommandParameter::wholeNumber},
     [](const CommandCall& c) {
       return numberCommand(c.settings.frames, c.parameter, 1, 999,
                            MessageId::framesRange, c.report,
                            c.faults);
     }},
    {{"START", CommandParameter::wholeNumber},
     [](const CommandCall& c) {
       // The upper bound is only the 16-bit limit. Whether the frame lies within FRAMES= is left
       // to checkFrameRange, since FRAMES= may stand on a later line.
       return numberCommand(c.settings.startFrame, c.parameter, 1, INT16_MAX,
                            MessageId::invalidStartFrame, c.report, c.faults);
     }},
    {{"STOP", CommandParameter::wholeNumber},
     [](const CommandCall& c) {
       return numberCommand(c.settings.stopFrame, c.parameter, 1, INT16_MAX,
                            MessageId::invalidStopFrame, c.report, c.faults);
     }},
    {{"SKIP", CommandParameter::wholeNumber},
     [](const CommandCall& c) {
       return numberCommand(c.settings.skip, c.parameter, 1, INT16_MAX,
                            MessageId::invalidSkip, c.report, c.faults);
     }},
    {{"VAR_CHAR", CommandParameter::character},
     [](const CommandCall& c) {
       // Stored even after its message, when ERRORS=OFF lets the run go on.
       Flow flow = Flow::goOn;
       // An indicator of another length, kept under ERRORS=OFF, matches no line in readStatement,
       // which compares only when the size is 1.
       if (c.parameter.size() != 1) {
         flow = c.report.error(MessageId::indicatorLength);
         if (flow == Flow::endRun) return flow;
       }
       c.settings.variableIndicator = c.parameter;
       return flow;
     }},
    {{"COMMAND", CommandParameter::restOfLine},
     [](const CommandCall& c) {
       // Cuts at the first "=", the one that ends the command word, so later ones stay in the
       // template: "COMMAND=RENDER +A=1" gives "RENDER +A=1". The text is upper-cased, as the
       // whole line is.
       const std::string_view line(c.line);
       c.settings.commandTemplate.assign(trimBlanks(line.substr(line.find('=') + 1)));
       return Flow::goOn;
     }},
    {{"COMMAND_VAR", CommandParameter::onlyValue},
     [](const CommandCall& c) {
       return switchCommand(c.settings.commandVar, c.parameter, "ON",
                            MessageId::commandVarParameter, c.report);
     }},
    {{"JUMP_START", CommandParameter::onlyValue},
     [](const CommandCall& c) {
       return switchCommand(c.settings.jumpStart, c.parameter, "ON",
                            MessageId::jumpStartParameter, c.report);
     }},
    {{"ZIP", CommandParameter::onlyValue},
     [](const CommandCall& c) {
       return switchCommand(c.settings.zip, c.parameter, "ON",
                            MessageId::zipParameter, c.report);
     }},
};

// Copied from kCommands at compile time, so the list and its order cannot drift from what
// applyCommand recognises.
constexpr std::array<CommandWord, std::size(kCommands)> kCommandWords = [] {
  std::array<CommandWord, std::size(kCommands)> words{};
  for (size_t i = 0; i < words.size(); ++i) words[i] = kCommands[i].command;
  return words;
}();

}  // namespace

std::span<const CommandWord> commandWords() { return kCommandWords; }

Flow applyCommand(const ReaderState& reader, RunSettings& settings, Console& console,
                  FaultStatus& faults, DiagnosticLog* log) {
  const LineReport report{console, reader.lineNumber, settings.errorsOff, log};
  const std::string& first = reader.tokens[1];
  // Tokens count from 1, and token 1 must carry its "=". The empty test has to come first because
  // back() needs a character.
  if (first.empty() || first.back() != '=') return report.fatal(MessageId::commandExpected);

  const std::string_view word = std::string_view(first).substr(0, first.size() - 1);
  for (const CommandEntry& command : kCommands) {
    // Whole words are compared, so COMMAND does not catch COMMAND_VAR even though it stands
    // earlier in the table.
    if (command.command.word == word) {
      return command.apply({reader.tokens[2], reader.currentLine, settings, report, faults});
    }
  }
  return report.error(MessageId::unknownCommand, {word});
}

Flow checkFrameRange(RunSettings& settings, Console& console, DiagnosticLog* log) {
  // 0 stands for "not given", so a START=0 let through by ERRORS=OFF also becomes 1.
  if (settings.startFrame == 0) settings.startFrame = 1;
  if (settings.stopFrame == 0) settings.stopFrame = settings.frames;
  // Runs after the defaults are filled in: FRAMES=10 with START=20 and no STOP= makes stop 10 and
  // ends here, not at the range check below.
  if (settings.stopFrame < settings.startFrame) {
    return reportRunError(console, MessageId::startFollowsStop, {}, log);
  }
  // Reached only with stop at or after start, as in FRAMES=10, START=20, STOP=30.
  if (settings.frames < settings.startFrame) {
    return reportRunError(console, MessageId::startOutOfRange, {}, log);
  }
  if (settings.frames < settings.stopFrame) {
    return reportRunError(console, MessageId::stopOutOfRange, {}, log);
  }
  // Frame files are told apart by a three-digit extension, so frames above
  // 999 would take the names of earlier frame files or of the source file:
  // they are never rendered.
  if (settings.stopFrame > kLastFrame) settings.stopFrame = kLastFrame;
  return Flow::goOn;
}

}  // namespace kvx
