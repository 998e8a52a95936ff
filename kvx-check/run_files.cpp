#include "kvx-check/run_files.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "control/reader.h"
#include "kvx-check/name_rules.h"
#include "kvx-check/run_messages.h"
#include "output/batch.h"
#include "output/frame_context.h"
#include "output/frame_file.h"
#include "output/output_state.h"
#include "output/rendered_frames.h"
#include "output/variable_file.h"
#include "text/console.h"
#include "text/environment.h"
#include "text/files.h"
#include "text/folders.h"
#include "text/program_search.h"
#include "text/strings.h"
#include "text/whole_file.h"

namespace kvx::check {
namespace {

// The run's files as the run's file table holds them when the frame loop
// runs: the control file and the source file kept, the batch file open.
struct RunFiles {
  Console quiet = Console::capturing();
  FileTable files{quiet};
  std::string controlPath;  // host paths, empty when there is no such file
  std::string sourcePath;
  std::string batchPath;    // where the batch file is or will be
  bool batchExists = false;
};

std::string existingPath(FileTable& files, const std::string& name) {
  const Result<ResolvedName> r = files.resolve(name, Purpose::reading);
  if (!r.ok() || r.value().kind != ResolvedName::Kind::file) return {};
  return isRegularFile(r.value().hostPath) ? r.value().hostPath : std::string();
}

// Why the open of `name` for writing failed with `s`, in the user's terms.
std::string whyRefused(RunFiles& run, const std::string& name, const Status& s) {
  const RunName rules = runName(name);
  const std::string refused = rules.deviceName
                                  ? "the DOS name rules refuse the name: a DOS device name"
                                  : "the DOS name rules refuse the name";
  if (!batchFileMayName(name).ok()) {
    return rules.refused ? refused
                         : "the batch file cannot name it: a blank, \"%\", \"&\" or \"^\" "
                           "in it would be acted on";
  }
  const Result<ResolvedName> r = run.files.resolve(name, Purpose::writing);
  if (!r.ok()) {
    if (r.fault() == Fault::badFileName) return refused;
    if (r.fault() == Fault::pathNotFound) return "a folder it names is missing";
    return std::string(faultMessage(r.fault()));
  }
  const std::string& path = r.value().hostPath;
  const std::string shortened =
      !rules.refused && rules.form != upperCase(name)
          ? "; the DOS name rules make the name " + rules.form
          : "";
  if (s.fault() == Fault::fileAlreadyOpen) {
    const std::pair<const std::string*, const char*> inputs[] = {
        {&run.controlPath, "it names the control file"},
        {&run.sourcePath, "it names the source file"},
        {&run.batchPath, "it names the batch file"}};
    for (const auto& [input, what] : inputs) {
      if (input->empty()) continue;
      if (path == *input || run.files.namesSameFile(name, *input, Purpose::writing)) {
        return what + shortened;
      }
    }
    return "it names a file the run has open" + shortened;
  }
  if (isOwnFolder(path) || (isOtherThanFile(path) && !isRegularFile(path))) {
    return "a folder stands in its place" + shortened;
  }
  if (isRegularFile(path)) return "the file may not be written" + shortened;
  return "its folder may not be written" + shortened;
}

// Why the archiver's command for `frameFile` fails, as the run would give
// it; empty when it may well succeed (its own exit status cannot be
// foreseen).
std::string archiverFailure(RunFiles& run, const RunSettings& settings,
                            const std::string& frameFile) {
  const std::string command = archiverCommandFor(frameFile, settings, run.files);
  std::string reason(archiverRefusal(command));
  if (!reason.empty()) return reason;
  // Without an interpreter of its own the run hands it to /bin/sh, which
  // ends with 127 for a program it cannot find.
  // The shell looks the word up as it is spelled: a PKZIP it cannot find.
  const std::string pkzip = findProgram("pkzip", programSearchPath());
  if (!environment("COMSPEC") && !pkzip.ends_with("/pkzip")) return "exit status 127";
  return {};
}

}  // namespace

void checkRunFiles(Findings& findings, const ControlFile& c) {
  if (!c.opened || !c.frameRangeOk) return;
  const RunSettings& settings = c.settings;
  RunFiles run;
  FileTable& files = run.files;
  // No output may replace the control file, however its name is spelt.
  const std::string control = c.fromStandardInput ? std::string("KYBD:") : c.controlFileName;
  if (files.openForReading(control, kControlChannel).ok()) {
    files.keepOpenFile(kControlChannel);
    run.controlPath = files.hostPath(kControlChannel);
    files.close(kControlChannel);
  }

  // Before the batch file is made: the variable file.
  const std::string& variable = settings.variableFileName;
  FaultStatus faults;
  OutputState out{files, run.quiet, faults, {}, {}};
  if (!batchFileMayName(variable).ok() || variableFileNamesAnInput(settings, out)) {
    addRunMessage(findings, c, c.lastCommand(".VAR"), MessageId::cannotUseVariableFile, variable);
    return;
  }

  // The batch file, written in place.
  files.keepFile(settings.sourceFileName);
  run.sourcePath = existingPath(files, settings.sourceFileName);
  const std::string& batch = settings.batchFileName;
  if (const Status s = files.mayOpen(batch, FileTable::Open::inPlace); !s.ok()) {
    addRunMessage(findings, c, c.lastCommand(".BAT"), MessageId::cannotCreateBatchFile, batch,
                  whyRefused(run, batch, s));
    return;
  }
  // Open, it keeps every frame file from its name.
  if (const Result<ResolvedName> r = files.resolve(batch, Purpose::writing); r.ok()) {
    run.batchPath = r.value().hostPath;
  }
  run.batchExists = !existingPath(files, batch).empty() &&
                    files.openForReading(batch, kBatchChannel).ok();

  for (int frame = firstRenderedFrame(settings); frame != 0 && frame <= settings.stopFrame;
       ++frame) {
    if (!isRenderedFrame(settings, frame)) continue;
    // The source file, open while the frame file is made.
    if (files.mode(kSourceChannel) == ChannelMode::closed &&
        !files.openForReading(settings.sourceFileName, kSourceChannel).ok()) {
      addRunMessage(findings, c, c.lastCommand(".000"), MessageId::unableToOpenSourceFile,
                    settings.sourceFileName);
      return;
    }
    const FrameContext context = makeFrameContext(static_cast<int16_t>(frame));
    const std::string name = frameFileName(settings, context);
    Status s = batchFileMayName(name);
    if (s.ok()) s = files.mayOpen(name, FileTable::Open::replacing);
    if (s.ok() && !run.batchExists && !run.batchPath.empty()) {
      // The batch file the run will have made by then.
      const Result<ResolvedName> r = files.resolve(name, Purpose::writing);
      if (r.ok() && r.value().kind == ResolvedName::Kind::file &&
          r.value().hostPath == run.batchPath) {
        s = Fault::fileAlreadyOpen;
      }
    }
    if (!s.ok()) {
      const std::string why = whyRefused(run, name, s);
      // Where the names meet: the frame files' command, or the one that
      // named the source file in their way.
      const ControlStatement* at = c.lastCommand(".NNN");
      if (at == nullptr && why.starts_with("it names the source file")) at = c.lastCommand(".000");
      addRunMessage(findings, c, at, MessageId::unableToCreateFrameFile, name,
                    "frame " + std::to_string(frame) + ": " + why);
      return;
    }
    if (settings.zip) {
      const std::string reason = archiverFailure(run, settings, name);
      if (!reason.empty()) {
        addRunMessage(findings, c, c.lastCommand("ZIP"), MessageId::archiverFailed, {name, reason},
                      reason == "exit status 127"
                          ? "no pkzip is on PATH or in the installed libexec/kvx"
                          : "");
        return;
      }
    }
  }
}

void checkBatchAge(Findings& findings, const ControlFile& c) {
  if (!c.opened) return;
  Console quiet = Console::capturing();
  FileTable files(quiet);
  const std::string batch = existingPath(files, c.settings.batchFileName);
  if (batch.empty()) return;
  uint64_t size = 0;
  int64_t batchTime = 0;
  if (!sizeAndTime(batch, size, batchTime)) return;
  const std::pair<std::string, std::string> inputs[] = {
      {c.fromStandardInput ? std::string() : c.controlFilePath, c.controlFileName},
      {existingPath(files, c.settings.sourceFileName), c.settings.sourceFileName}};
  for (const auto& [path, name] : inputs) {
    int64_t time = 0;
    if (path.empty() || !sizeAndTime(path, size, time) || time <= batchTime) continue;
    addToFile(findings, c, Code::staleBatchFile,
              c.settings.batchFileName + " is older than " + name +
                  "; run kvx again (kvx-run refuses to render it as it is)");
    return;
  }
}

}  // namespace kvx::check
