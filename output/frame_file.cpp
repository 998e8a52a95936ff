#include "output/frame_file.h"

#include "text/console.h"
#include "text/files.h"
#include "text/host/host.h"

namespace kvx {

bool namesFile(FileTable& files, const std::string& name, const std::string& path,
               bool forWriting) {
  if (path.empty()) return false;
  Result<ResolvedName> resolved = files.resolve(name, forWriting);
  return resolved.ok() && resolved.value().kind == ResolvedName::Kind::file &&
         host::samePath(resolved.value().hostPath, path);
}

std::string frameFileName(const RunSettings& settings, const FrameContext& frame) {
  return settings.frameFilePrefix + frame.extension;
}

Flow writeFrameFile(const FrameContext& frame, const RunSettings& settings,
                    const VariableTable& table, OutputState& out) {
  FileTable& files = out.files;
  out.faults.clear();
  trap(files.openForReading(settings.sourceFileName, kSourceChannel), out.faults);
  if (out.faults.any()) {
    out.console.lineEnd();
    return reportRunError(out.console, {"ERROR: Unable to open source file ", settings.sourceFileName});
  }

  const std::string name = frameFileName(settings, frame);
  out.faults.clear();
  if (namesFile(files, name, out.controlFilePath, true)) {
    out.faults.record(Fault::fileAlreadyOpen);  // the control file is never replaced
  } else {
    trap(files.openForWriting(name, kFrameChannel), out.faults);
  }
  if (out.faults.any()) {
    out.console.lineEnd();
    return reportRunError(out.console, {"ERROR: Unable to create frame file ", name});
  }

  out.markers.prepare(frame, true, settings.variableIndicator, table);
  // The plan writes the frame when it can, reading the source to its end.
  (void)out.plan.writeFrame(files, kSourceChannel, kFrameChannel, out.markers, out.faults);
  std::string& line = out.line;
  for (;;) {
    // Lines without a marker's first byte go straight from buffer to buffer.
    files.copyPlainLines(kSourceChannel, kFrameChannel, out.markers.firstBytes(),
                         out.markers.onlyFirstByte());
    Result<bool> atEnd = files.atEndOfFile(kSourceChannel);
    if (!atEnd.ok() || atEnd.value()) break;
    if (!trap(files.readLine(kSourceChannel, line), out.faults)) break;
    out.markers.apply(line);
    // A write that fails has closed the frame file; the later writes fail
    // too and are trapped, so the rest of the file is lost silently.
    trap(files.writeText(kFrameChannel, line), out.faults);
    trap(files.writeLineEnd(kFrameChannel), out.faults);
  }
  files.close(kSourceChannel);
  files.close(kFrameChannel);
  return Flow::goOn;
}

}  // namespace kvx
