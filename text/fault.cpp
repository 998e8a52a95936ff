#include "text/fault.h"

namespace kvx {

std::string_view faultMessage(Fault fault) {
  switch (fault) {
    case Fault::none: return "";
    case Fault::illegalFunctionCall: return "Illegal function call";
    case Fault::overflow: return "Overflow";
    case Fault::outOfMemory: return "Out of memory";
    case Fault::divisionByZero: return "Division by zero";
    case Fault::typeMismatch: return "Type mismatch";
    case Fault::outOfStringSpace: return "Out of string space";
    case Fault::badFileNameOrNumber: return "Bad file name or number";
    case Fault::fileNotFound: return "File not found";
    case Fault::badFileMode: return "Bad file mode";
    case Fault::fileAlreadyOpen: return "File already open";
    case Fault::deviceIoError: return "Device I/O error";
    case Fault::fileAlreadyExists: return "File already exists";
    case Fault::diskFull: return "Disk full";
    case Fault::inputPastEndOfFile: return "Input past end of file";
    case Fault::badFileName: return "Bad file name";
    case Fault::tooManyFiles: return "Too many files";
    case Fault::deviceUnavailable: return "Device unavailable";
    case Fault::permissionDenied: return "Permission denied";
    case Fault::renameAcrossDisks: return "Rename across disks";
    case Fault::pathFileAccessError: return "Path/File access error";
    case Fault::pathNotFound: return "Path not found";
  }
  return "Unprintable error";
}

Status::Status(Fault fault, std::string reason)
    : fault_(fault), words_(std::make_unique<Words>(Words{std::move(reason), {}})) {}

Status::Status(const Status& other)
    : fault_(other.fault_), words_(other.words_ ? std::make_unique<Words>(*other.words_) : nullptr) {}

Status& Status::operator=(const Status& other) {
  if (this != &other) {
    fault_ = other.fault_;
    words_ = other.words_ ? std::make_unique<Words>(*other.words_) : nullptr;
  }
  return *this;
}

std::string_view Status::reason() const {
  if (words_) return words_->reason;
  return faultMessage(fault_);
}

std::string Status::message() const {
  if (!words_ || words_->step.empty()) return std::string(reason());
  if (words_->reason.empty()) return words_->step;
  return words_->step + ": " + words_->reason;
}

Status Status::during(std::string step) const {
  if (ok()) return Status();
  Status named(fault_, std::string(reason()));
  named.words_->step = std::move(step);
  return named;
}

}  // namespace kvx
