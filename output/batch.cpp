#include "output/batch.h"

#include <string_view>

#include "output/frame_file.h"
#include "output/rendered_frames.h"
#include "output/variable_file.h"
#include "text/console.h"
#include "text/files.h"
#include "text/numbers.h"
#include "text/process.h"

namespace kvx {
namespace {

void writeLine(OutputState& out, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) trap(out.files.writeText(kBatchChannel, piece), out.faults);
  trap(out.files.writeLineEnd(kBatchChannel), out.faults);
}

constexpr std::string_view kRule =
    "  echo ------------------------------------------------------";

bool plainForShell(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '.' || c == '_' || c == '-' || c == '~' || c == '/';
}

// The name as one /bin/sh word. A word that begins with "~" would be
// expanded to a home folder, so such a name is quoted too.
void appendShellWord(std::string& command, const std::string& name) {
  bool plain = !name.empty() && name.front() != '~';
  for (char c : name) plain = plain && plainForShell(c);
  if (plain) {
    command += name;
    return;
  }
  command += '\'';
  for (char c : name) {
    if (c == '\'') {
      command += "'\\''";
    } else {
      command += c;
    }
  }
  command += '\'';
}

}  // namespace

std::string archiverCommand(const std::string& baseName, const std::string& frameFile,
                            bool interpreterFromEnvironment) {
  std::string command = "pkzip -m ";
  if (interpreterFromEnvironment) {
    // Such an interpreter has no quoting to rely on: only plain names (and
    // "\", its own separator) go to it.
    for (const std::string* name : {&baseName, &frameFile}) {
      for (char c : *name) {
        if (!plainForShell(c) && c != '\\') return {};
      }
    }
    return command + baseName + " " + frameFile;
  }
  appendShellWord(command, baseName);
  command += ' ';
  appendShellWord(command, frameFile);
  return command;
}

Flow writeBatchHeader(const RunSettings& settings, OutputState& out) {
  // Running the batch file would overwrite the input the variable file names.
  if (variableFileNamesAnInput(settings, out)) {
    out.console.lineEnd();
    return reportRunError(out.console,
                          {"ERROR: Cannot use variable file ", settings.variableFileName});
  }
  out.faults.clear();
  if (namesFile(out.files, settings.batchFileName, out.controlFilePath, true)) {
    out.faults.record(Fault::fileAlreadyOpen);  // the control file is never replaced
  } else if (Result<ResolvedName> source = out.files.resolve(settings.sourceFileName, false);
             source.ok() &&
             namesFile(out.files, settings.batchFileName, source.value().hostPath, true)) {
    out.faults.record(Fault::fileAlreadyOpen);  // nor the source file
  } else {
    trap(out.files.openForWriting(settings.batchFileName, kBatchChannel), out.faults);
  }
  if (out.faults.any()) {
    out.console.lineEnd();
    return reportRunError(out.console, {"ERROR: Cannot create batch file ", settings.batchFileName});
  }

  writeLine(out, {"@echo off"});
  writeLine(out, {"REM KVX Kavex animation file"});
  if (settings.jumpStart) {
    // Only rendered frames have labels: without an argument the batch file
    // starts at the first of them, and a frame the run skips goes to the
    // warning like any frame outside the range.
    const int first = firstRenderedFrame(settings);
    if (first == 0) {
      writeLine(out, {"IF {%1}=={} GOTO Done"});
    } else {
      writeLine(out, {"IF {%1}=={} GOTO Frame", formatInteger(static_cast<int16_t>(first))});
    }
    for (int frame = first; frame != 0 && frame <= settings.stopFrame; ++frame) {
      if (!isRenderedFrame(settings, frame)) continue;
      const std::string number = formatInteger(static_cast<int16_t>(frame));
      writeLine(out, {"IF {%1}=={", number, "} GOTO Frame", number});
    }
    writeLine(out, {"GOTO WarningMsg"});
  }
  return Flow::goOn;
}

void writeFrameBlock(const FrameContext& frame, const RunSettings& settings,
                     const VariableTable& table, OutputState& out) {
  const std::string file = frameFileName(settings, frame);
  if (settings.jumpStart) writeLine(out, {":Frame", frame.numberText});
  if (settings.zip) {
    writeLine(out, {"  del ", settings.variableFileName});
    writeLine(out, {"  pkunzip -o ", settings.baseName, " ", file});
    writeLine(out, {"  ren ", file, " ", settings.variableFileName});
  } else {
    writeLine(out, {"  copy ", file, " ", settings.variableFileName});
  }
  std::string command = settings.commandTemplate;
  substituteMarkers(command, frame, settings.commandVar, settings.variableIndicator, table);
  writeLine(out, {"  ", command});
  if (settings.jumpStart) writeLine(out, {"  if {%2}=={", frame.numberText, "} goto Done"});

  if (settings.zip) {
    const std::string archive =
        archiverCommand(settings.baseName, file, interpreterFromEnvironment());
    if (archive.empty()) {
      out.faults.record(Fault::illegalFunctionCall);
    } else {
      trap(runCommand(archive, out.console), out.faults);
    }
  }
}

void writeBatchTrailer(const RunSettings& settings, OutputState& out) {
  writeLine(out, {"GOTO Done"});
  writeLine(out, {":WarningMsg"});
  writeLine(out, {"  echo You have tried to start at a frame that is not part of"});
  writeLine(out, {"  echo this batch file. This batch file renders frames ",
                  formatInteger(settings.startFrame)});
  writeLine(out, {"  echo through ", formatInteger(settings.stopFrame), " only."});
  writeLine(out, {kRule});
  writeLine(out, {"  echo Usage:"});
  writeLine(out, {"  echo ", settings.baseName, " [startframe [ stopframe]]"});
  writeLine(out, {kRule});
  writeLine(out, {"  echo Both startframe and stopframe are optional. If you use"});
  writeLine(out, {"  echo a stopframe you must specify a startframe."});
  writeLine(out, {"  GOTO Quit"});
  writeLine(out, {":Done"});
  writeLine(out, {"  echo Batch job complete."});
  writeLine(out, {"  if not {%1}=={} echo Start frame this run = %1"});
  writeLine(out, {"  if not {%2}=={} echo Stop frame this run  = %2"});
  writeLine(out, {":Quit"});
}

}  // namespace kvx
