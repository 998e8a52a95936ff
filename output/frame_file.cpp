#include "output/frame_file.h"

#include "control/diagnostics.h"
#include "output/last_line_end.h"
#include "output/write_failure.h"
#include "text/console.h"
#include "text/files.h"

namespace kvx {

namespace {

void copyLineByLine(OutputState& out) {
  FileTable& files = out.files;
  std::string& line = out.line;
  for (;;) {
    // Lines without a marker's first byte go straight from buffer to buffer.
    files.copyPlainLines(kSourceChannel, kFrameChannel, out.markers.firstBytes(),
                         out.markers.onlyFirstByte());
    Result<bool> atEnd = files.atEndOfFile(kSourceChannel);
    if (!atEnd.ok() || atEnd.value()) break;
    if (trapped(files.readLine(kSourceChannel, line), out.faults)) break;
    const std::string_view end =
        files.lineEnded(kSourceChannel) ? kFrameLineEnd : lastLineEnd(line);
    out.markers.apply(line);
    // A write that fails has removed the frame file; the commit reports it.
    if (trapped(files.writeText(kFrameChannel, line), out.faults)) break;
    if (end == kFrameLineEnd) {
      trap(files.writeLineEnd(kFrameChannel), out.faults);
    } else if (!end.empty()) {
      trap(files.writeText(kFrameChannel, end), out.faults);
    }
  }
}

Flow frameFileInUse(OutputState& out, const std::string& name) {
  return reportRunError(out.console, MessageId::frameFileInUse, {name});
}

}  // namespace

std::string frameFileName(const RunSettings& settings, const FrameContext& frame) {
  return settings.frameFilePrefix + frame.extension;
}

Flow writeFrameFile(const FrameContext& frame, const RunSettings& settings,
                    const VariableTable& table, OutputState& out) {
  FileTable& files = out.files;
  // A source whose stamp says it is unchanged since the plan read it is
  // neither opened nor read.
  const bool known = out.plan.sourceUnchanged(files, settings.sourceFileName);
  out.faults.clear();
  if (!known) trap(files.openForReading(settings.sourceFileName, kSourceChannel), out.faults);
  if (out.faults.any()) {
    out.console.lineEnd();
    return reportRunError(out.console, MessageId::unableToOpenSourceFile,
                          {settings.sourceFileName});
  }

  const std::string name = frameFileName(settings, frame);
  out.faults.clear();
  // Written beside its place and renamed into it once whole. The run's
  // inputs are refused however the name reaches them, and so is a name the
  // batch interpreter would act on.
  // Held until the run ends, so that another run writing the same frame
  // file names cannot mix its frames with this run's.
  Status opened = batchFileMayName(name);
  if (opened.ok()) opened = files.openForReplacing(name, kFrameChannel, Lock::exclusive);
  trap(opened, out.faults);
  if (out.faults.any()) {
    out.console.lineEnd();
    if (opened.fault() == Fault::permissionDenied) return frameFileInUse(out, name);
    return reportRunError(out.console, MessageId::unableToCreateFrameFile, {name});
  }

  out.markers.prepare(frame, BuiltInMarkers::replaced, settings.variableIndicator, table);
  if (known) {
    out.plan.writeKnownFrame(files, kFrameChannel, out.markers, out.faults);
  } else {
    // The plan writes the frame when it can, reading the source to its end;
    // what it leaves is copied line by line.
    (void)out.plan.writeFrame(files, kSourceChannel, kFrameChannel, out.markers, out.faults);
    copyLineByLine(out);
    files.close(kSourceChannel);
  }
  const Status written = files.commit(kFrameChannel);
  if (written.ok()) return Flow::goOn;
  // Another run took the name while this frame was written.
  if (written.fault() == Fault::permissionDenied) {
    out.console.lineEnd();
    return frameFileInUse(out, name);
  }
  return reportWriteFailure(out.console, written.fault(), "frame file ", name);
}

}  // namespace kvx
