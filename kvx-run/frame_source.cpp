#include "kvx-run/frame_source.h"

#include "text/ascii.h"
#include "text/children.h"
#include "text/command_line.h"
#include "text/fault.h"
#include "text/files.h"
#include "text/names.h"
#include "text/strings.h"
#include "text/whole_file.h"

namespace kvx::run {
namespace {

std::string faultText(Fault fault) { return std::string(faultMessage(fault)); }

// A missing name says where it was looked for: the batch file's names start
// from the current folder, not from the batch file's own.
std::string lookedIn(std::string text, Fault fault) {
  // Other faults keep their plain text, since looking from a different folder would not cure them.
  if (fault == Fault::fileNotFound || fault == Fault::pathNotFound) {
    text += " in " + currentFolder() + " (run kvx-run where kvx ran, or give -C DIR)";
  }
  return text;
}

// Runs "unzip -p -C ARCHIVE MEMBER" and keeps what it writes: the member's
// bytes exactly as stored.
bool unzipMember(const std::string& archive, const std::string& member, std::string& bytes,
                 std::string& error) {
  ChildSetup unzip;
  unzip.program = "unzip";
  unzip.arguments = {"-p", "-C", archive, member};
  unzip.nullInput = true;
  unzip.freshSignals = true;
  const Result<ChildEnd> ran = captureOutput(unzip, bytes);
  ChildEnd end;
  if (ran.ok()) {
    end = ran.value();
  } else {
    end.exitStatus = 127;
  }
  if (end.succeeded()) return true;
  if (end.signal == 0 && end.exitStatus == 127) {
    error = "cannot run unzip (Info-ZIP's unzip is needed for frame files in an archive)";
  } else if (end.signal == 0 && end.exitStatus == 11) {
    error = member + " is not in the archive " + archive;
  } else {
    error = "unzip could not take " + member + " out of " + archive;
  }
  return false;
}

// The block's archive as pkunzip names it: ".ZIP" is added to a name
// without an extension.
std::string archiveName(const FrameBlock& block) {
  return holds(lastNamePart(block.archive), '.') ? block.archive : block.archive + ".ZIP";
}

// An archive's entry holds the frame file's own name, without its folders.
std::string memberName(const FrameBlock& block) {
  return block.frameFile.substr(ownNameStart(block.frameFile));
}

// `path` from `folder` when it lies inside it, else as it is.
std::string fromFolder(const std::string& path, const std::string& folder) {
  const std::string prefix = folder + "/";
  return path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
}

}  // namespace

bool putInPlaceWords(const FrameBlock& block, const std::string& animationFolder,
                     const std::string& variable, std::string& words, std::string& error) {
  const std::string name = block.fromArchive ? archiveName(block) : block.frameFile;
  Result<ResolvedName> found = resolveName(name, Purpose::reading);
  if (!found.ok() || found.value().kind != ResolvedName::Kind::file) {
    error = std::string("cannot open the ") + (block.fromArchive ? "archive " : "frame file ") +
            name + ": " +
            (found.ok() ? "not a file" : lookedIn(faultText(found.fault()), found.fault()));
    return false;
  }
  const std::string path = shellWord(fromFolder(found.value().hostPath, animationFolder));
  words = block.fromArchive ? "unzip -p -C " + path + " " + shellWord(memberName(block)) +
                                  " > " + shellWord(variable)
                            : "cp -- " + path + " " + shellWord(variable);
  return true;
}

bool frameBytes(const FrameBlock& block, std::string& bytes, std::string& error) {
  if (block.fromArchive) {
    const std::string archive = archiveName(block);
    Result<ResolvedName> found = resolveName(archive, Purpose::reading);
    if (!found.ok() || found.value().kind != ResolvedName::Kind::file) {
      error = "cannot open the archive " + archive + ": " +
              (found.ok() ? "not a file" : lookedIn(faultText(found.fault()), found.fault()));
      return false;
    }
    // unzip would wait on a FIFO, or read a device without end.
    if (!isRegularFile(found.value().hostPath)) {
      error = "cannot open the archive " + archive + ": not a regular file";
      return false;
    }
    return unzipMember(found.value().hostPath, memberName(block), bytes, error);
  }
  Result<ResolvedName> found = resolveName(block.frameFile, Purpose::reading);
  if (!found.ok() || found.value().kind != ResolvedName::Kind::file) {
    error = "cannot open the frame file " + block.frameFile + ": " +
            (found.ok() ? "not a file" : lookedIn(faultText(found.fault()), found.fault()));
    return false;
  }
  WholeFile read = readWholeFile(found.value().hostPath);
  if (!read.ok()) {
    error = "cannot read the frame file " + block.frameFile + ": " +
            (read.notRegular ? "not a regular file" : faultText(read.fault));
    return false;
  }
  bytes = std::move(read.bytes);
  return true;
}

bool variableFilePath(const FrameBlock& block, const std::string& animationFolder,
                      std::string& relative, std::string& error) {
  Result<ResolvedName> found = resolveName(block.variableFile, Purpose::writing);
  if (!found.ok() || found.value().kind != ResolvedName::Kind::file) {
    error = "cannot place the variable file " + block.variableFile + ": " +
            (found.ok() ? "not a file" : faultText(found.fault()));
    return false;
  }
  const std::string& path = found.value().hostPath;
  // The "/" at the end keeps a sibling out: for /work/anim, the path /work/anim2/V.INC is refused
  // and /work/anim/INC/V.INC gives INC/V.INC. The comparison is by text, so animationFolder must
  // be spelled as host paths are, without a final slash.
  const std::string prefix = animationFolder + "/";
  if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size()) {
    error = "the variable file " + block.variableFile + " lies outside the current folder";
    return false;
  }
  relative = path.substr(prefix.size());
  return true;
}

bool variableFilePath(const FrameBlock& block, const std::string& animationFolder,
                      const std::set<std::string>& entries, std::string& relative,
                      std::string& error) {
  const std::string& name = block.variableFile;
  if (name.find_first_of("\\/:") != std::string::npos || isDeviceName(name)) {
    return variableFilePath(block, animationFolder, relative, error);
  }
  const Result<std::string> own = shortenPart(name);
  if (!own.ok()) return variableFilePath(block, animationFolder, relative, error);
  // The names that differ only in case sort with the upper-case one first,
  // as the lookup's choice of the smallest of them is.
  relative = own.value();
  if (entries.count(relative) == 0) {
    for (const std::string& entry : entries) {
      if (equalIgnoringCase(entry, relative)) {
        relative = entry;
        break;
      }
    }
  }
  return true;
}

}  // namespace kvx::run
