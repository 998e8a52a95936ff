#include "output/batch.h"

#include <string>
#include <string_view>

#include "control/diagnostics.h"
#include "output/batch_header.h"
#include "output/frame_file.h"
#include "output/rendered_frames.h"
#include "output/variable_file.h"
#include "output/write_failure.h"
#include "text/command_line.h"
#include "text/console.h"
#include "text/files.h"
#include "text/guard.h"
#include "text/numbers.h"
#include "text/program_search.h"

namespace kvx {
namespace {

void writeLine(OutputState& out, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) trap(out.files.writeText(kBatchChannel, piece), out.faults);
  trap(out.files.writeLineEnd(kBatchChannel), out.faults);
}

constexpr std::string_view kRule =
    "  echo ------------------------------------------------------";

// Hands the lines written so far to the batch file as whole lines. A write
// that fails leaves the file as at the last commit, is reported and ends
// the run.
Flow commitBatch(const RunSettings& settings, OutputState& out) {
  const Status committed = out.files.commit(kBatchChannel);
  if (committed.ok()) return Flow::goOn;
  out.files.abandon(kBatchChannel);
  return reportWriteFailure(out.console, committed.fault(), "batch file ", settings.batchFileName);
}

// The name by which an outside program finds the file `name` names: its
// folders as the host spells them (the batch file keeps the DOS name, which
// the batch interpreter finds ignoring case, as the archiver does not). The
// name as given when it resolves to no file.
std::string hostSpelling(const std::string& name, FileTable& files) {
  const Result<ResolvedName> resolved = files.resolve(name, Purpose::writing);
  if (!resolved.ok() || resolved.value().hostName.empty()) return name;
  return resolved.value().hostName;
}

// Runs the archiver on the frame file; any failure ends the run, so that
// the batch file never expects a frame the archive does not hold.
Flow runArchiver(const std::string& file, const RunSettings& settings, OutputState& out) {
  const std::string archive = archiverCommandFor(file, settings, out.files);
  std::string reason(archiverRefusal(archive));
  bool notFound = false;
  if (reason.empty()) {
    // No archiver is started once the run has been interrupted.
    if (interruptSignal() != 0) return Flow::endRun;
    const Result<int> ran =
        out.files.acrossOutsideChange([&] { return runCommand(archive, out.console); });
    if (interruptSignal() != 0) return Flow::endRun;
    if (ran.ok() && ran.value() == 0) {
      // The frame file it moved into the archive is no longer held.
      out.files.releaseIfMoved();
      return Flow::goOn;
    }
    reason = ran.ok() ? "exit status " + std::to_string(ran.value()) : "could not be started";
    notFound = ran.ok() && ran.value() == 127;
  }
  out.console.lineEnd();
  const Flow flow = reportRunError(out.console, MessageId::archiverFailed, {file, reason});
  // 127 is the shell's "not found"; whether that was pkzip is told by the
  // same lookup the shell makes.
  if (notFound && out.hints != nullptr && findProgram("pkzip", programSearchPath()).empty()) {
    out.console.flush();
    giveHint(*out.hints, archiverNotFoundHint());
  }
  return flow;
}

}  // namespace

std::string archiverCommandFor(const std::string& frameFile, const RunSettings& settings,
                               FileTable& files) {
  return archiverCommand(hostSpelling(settings.baseName, files), hostSpelling(frameFile, files));
}

std::string_view archiverRefusal(const std::string& command) {
  if (command.empty()) return "name not safe for the command interpreter";
  if (command.size() > kMaxCommandText) return "command longer than 124 characters";
  return {};
}

std::string archiverCommand(const std::string& baseName, const std::string& frameFile) {
  // A name that begins with "-" would reach the archiver as an option.
  if (baseName.starts_with('-') || frameFile.starts_with('-')) return {};
  return commandText("pkzip -m", {baseName, frameFile});
}

Flow writeBatchHeader(const RunSettings& settings, OutputState& out) {
  // Running the batch file would overwrite the input the variable file
  // names, or act on the bytes of its name.
  if (!batchFileMayName(settings.variableFileName).ok() ||
      variableFileNamesAnInput(settings, out)) {
    out.console.lineEnd();
    return reportRunError(out.console, MessageId::cannotUseVariableFile,
                          {settings.variableFileName});
  }
  // The source file is never replaced, however the batch file's name
  // reaches it (the control file is kept already).
  out.files.keepFile(settings.sourceFileName);
  out.faults.clear();
  // Held until the run ends, so that a second run naming the same batch
  // file cannot mix its blocks and frame files with this run's.
  const Status opened = out.files.openForWriting(settings.batchFileName, kBatchChannel, Lock::exclusive);
  trap(opened, out.faults);
  if (out.faults.any()) {
    out.console.lineEnd();
    if (opened.fault() == Fault::permissionDenied) {
      return reportRunError(out.console, MessageId::batchFileInUse, {settings.batchFileName});
    }
    return reportRunError(out.console, MessageId::cannotCreateBatchFile,
                          {settings.batchFileName});
  }

  for (std::string_view line : kBatchHeader) writeLine(out, {line});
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
  return commitBatch(settings, out);
}

Flow writeFrameBlock(const FrameContext& frame, const RunSettings& settings,
                     const VariableTable& table, OutputState& out) {
  const std::string file = frameFileName(settings, frame);
  if (settings.zip && runArchiver(file, settings, out) == Flow::endRun) return Flow::endRun;
  if (settings.jumpStart) writeLine(out, {":Frame", frame.numberText});
  if (settings.zip) {
    writeLine(out, {"  del ", settings.variableFileName});
    writeLine(out, {"  pkunzip -o ", settings.baseName, " ", file});
    writeLine(out, {"  ren ", file, " ", settings.variableFileName});
  } else {
    writeLine(out, {"  copy ", file, " ", settings.variableFileName});
  }
  std::string command = settings.commandTemplate;
  substituteMarkers(command, frame,
                    settings.commandVar ? BuiltInMarkers::replaced : BuiltInMarkers::left,
                    settings.variableIndicator, table);
  writeLine(out, {"  ", command});
  if (settings.jumpStart) writeLine(out, {"  if {%2}=={", frame.numberText, "} goto Done"});
  return commitBatch(settings, out);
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

Flow finishBatch(const RunSettings& settings, OutputState& out) {
  if (out.files.mode(kBatchChannel) != ChannelMode::writing) return Flow::goOn;
  if (settings.jumpStart) writeBatchTrailer(settings, out);
  const Status closed = out.files.finish(kBatchChannel);
  if (closed.ok()) return Flow::goOn;
  return reportWriteFailure(out.console, closed.fault(), "batch file ", settings.batchFileName);
}

}  // namespace kvx
