#include "kvx-check/outputs.h"

#include <cerrno>
#include <cstring>

#include "text/fault.h"
#include "text/files.h"
#include "text/output_file.h"
#include "text/output_file.h"
#include "text/whole_file.h"

namespace kvx::check {
namespace {

void tell(const std::string& message) {
  std::fprintf(stderr, "kvx-check: %s\n", message.c_str());
}

const char* streamName(std::FILE* stream) {
  return stream == stderr ? "standard error" : "standard output";
}

}  // namespace

std::string inputAt(const ControlFile& c, const std::string& path) {
  if (!c.controlFilePath.empty() && sameFile(path, c.controlFilePath)) return "the control file";
  const Result<ResolvedName> source = resolveName(c.settings.sourceFileName, Purpose::reading);
  // A template name that does not resolve, or resolves to something other than a file, has no host
  // file to overwrite.
  if (source.ok() && source.value().kind == ResolvedName::Kind::file &&
      sameFile(path, source.value().hostPath)) {
    return "the template";
  }
  return "";
}

bool refuseOutput(const ControlFile& c, std::string_view what, const std::string& path,
                  const std::string& other) {
  std::string input = inputAt(c, path);
  // Equal spellings match without asking about the files, which may not exist yet.
  if (input.empty() && !other.empty() && (path == other || sameFile(path, other))) {
    input = "the table";
  }
  if (input.empty()) return false;
  tell(path + ": refusing to write the " + std::string(what) + " onto " + input);
  return true;
}

bool writeOutputFile(const std::string& path, std::string_view bytes) {
  const Status written = kvx::writeOutputFile(path, bytes);
  if (written.ok()) return true;
  tell("cannot write " + path + ": " + std::string(written.reason()));
  return false;
}

bool writeStream(std::FILE* stream, std::string_view bytes) {
  // Cleared first so that a value left by an earlier call is not given as the reason; if it is
  // still 0 on failure, the message has no reason.
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() &&
      std::fflush(stream) == 0) {
    return true;
  }
  const int error = errno;
  // A failed write to standard error cannot be told there, so only the result shows it.
  if (stream != stderr) {
    tell(std::string("cannot write ") + streamName(stream) +
         (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
  }
  return false;
}

bool closeStandardOutput() {
  errno = 0;
  if (std::fclose(stdout) == 0) return true;
  const int error = errno;
  tell(std::string("cannot write standard output") +
       (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
  return false;
}

}  // namespace kvx::check
