#include "control/commands.h"

#include <string>
#include <string_view>

#include "text/numbers.h"
#include "text/strings.h"

namespace kvx {
namespace {

// A file-name command's parameter with `extension` added when it holds no ".".
std::string withDefaultExtension(const std::string& parameter, std::string_view extension) {
  if (holds(parameter, '.')) return parameter;
  return parameter + std::string(extension);
}

// A number command: the value is stored when it converts, then checked; a
// number that does not fit 16 bits leaves the setting as it was.
Flow numberCommand(int16_t& setting, const std::string& parameter, int16_t low, int16_t high,
                   std::string_view message, const LineReport& report, FaultStatus& faults) {
  Result<double> parsed = parseNumber(parameter);
  if (parsed.ok()) {
    storeOrTrap(setting, roundToInt16(parsed.value()), faults);
  } else {
    faults.record(parsed.fault());
  }
  if (setting < low || setting > high) return report.error({message});
  return Flow::goOn;
}

// A switch that only turns on, with its one accepted parameter.
Flow switchCommand(bool& flag, const std::string& parameter, std::string_view accepted,
                   std::string_view message, const LineReport& report) {
  if (parameter != accepted) return report.error({message});
  flag = true;
  return Flow::goOn;
}

}  // namespace

Flow applyCommand(const ReaderState& reader, RunSettings& settings, Console& console,
                  FaultStatus& faults, DiagnosticLog* log) {
  const LineReport report{console, reader.lineNumber, settings.errorsOff, log};
  const std::string& first = reader.tokens[1];
  if (first.empty() || first.back() != '=') return report.fatal({"Command expected!"});

  const std::string_view word = std::string_view(first).substr(0, first.size() - 1);
  const std::string& parameter = reader.tokens[2];

  if (word == "ERRORS") {
    return switchCommand(settings.errorsOff, parameter, "OFF",
                         "ERRORS= command only accepts OFF as a parameter.", report);
  }
  if (word == ".BAT") {
    settings.batchFileName = withDefaultExtension(parameter, ".BAT");
    return Flow::goOn;
  }
  if (word == ".000") {
    settings.sourceFileName = withDefaultExtension(parameter, ".000");
    return Flow::goOn;
  }
  if (word == ".NNN") {
    settings.frameFilePrefix = withDefaultExtension(parameter, ".");
    return Flow::goOn;
  }
  if (word == ".VAR") {
    settings.variableFileName = withDefaultExtension(parameter, ".VAR");
    return Flow::goOn;
  }
  if (word == "FRAMES") {
    return numberCommand(settings.frames, parameter, 1, 999,
                         "Number of frames must be between 1 and 999, inclusive.", report, faults);
  }
  if (word == "START") {
    return numberCommand(settings.startFrame, parameter, 1, INT16_MAX, "Invalid start frame.",
                         report, faults);
  }
  if (word == "STOP") {
    return numberCommand(settings.stopFrame, parameter, 1, INT16_MAX, "Invalid stop frame.",
                         report, faults);
  }
  if (word == "SKIP") {
    return numberCommand(settings.skip, parameter, 1, INT16_MAX, "Invalid frame-skip value.",
                         report, faults);
  }
  if (word == "VAR_CHAR") {
    // Stored even after its message, when ERRORS=OFF lets the run go on.
    Flow flow = Flow::goOn;
    if (parameter.size() != 1) {
      flow = report.error({"Variable indicator must be a single character."});
      if (flow == Flow::endRun) return flow;
    }
    settings.variableIndicator = parameter;
    return flow;
  }
  if (word == "COMMAND") {
    const std::string& line = reader.currentLine;
    settings.commandTemplate.assign(trimBlanks(std::string_view(line).substr(line.find('=') + 1)));
    return Flow::goOn;
  }
  if (word == "COMMAND_VAR") {
    return switchCommand(settings.commandVar, parameter, "ON",
                         "The COMMAND_VAR= command only accepts ON as a parameter.", report);
  }
  if (word == "JUMP_START") {
    return switchCommand(settings.jumpStart, parameter, "ON",
                         "The JUMP_START= command only accepts ON as a parameter.", report);
  }
  if (word == "ZIP") {
    return switchCommand(settings.zip, parameter, "ON",
                         "The ZIP= command only accepts ON as a parameter.", report);
  }
  return report.error({"Unknown command ", "\"", word, "\""});
}

Flow checkFrameRange(RunSettings& settings, Console& console, DiagnosticLog* log) {
  if (settings.startFrame == 0) settings.startFrame = 1;
  if (settings.stopFrame == 0) settings.stopFrame = settings.frames;
  if (settings.stopFrame < settings.startFrame) {
    return reportRunError(console, {"ERROR: Start frame follows stop frame."}, log);
  }
  if (settings.frames < settings.startFrame) {
    return reportRunError(console, {"ERROR: Start frame is out of range."}, log);
  }
  if (settings.frames < settings.stopFrame) {
    return reportRunError(console, {"ERROR: Stop frame is out of range."}, log);
  }
  // Frame files are told apart by a three-digit extension, so frames above
  // 999 would take the names of earlier frame files or of the source file:
  // they are never rendered.
  if (settings.stopFrame > kLastFrame) settings.stopFrame = kLastFrame;
  return Flow::goOn;
}

}  // namespace kvx
