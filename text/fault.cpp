/*
 * Maps a fault number to its message text through one stateless switch.
 */
#include "text/fault.h"

namespace kvx {

// The views refer to string literals, so a caller may keep one for the whole run. With no default
// case, a compiler that checks enum switches can point out a newly added fault that has no text.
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
    case Fault::diskFull: return "Disk full";
    case Fault::inputPastEndOfFile: return "Input past end of file";
    case Fault::badFileName: return "Bad file name";
    case Fault::tooManyFiles: return "Too many files";
    case Fault::deviceUnavailable: return "Device unavailable";
    case Fault::permissionDenied: return "Permission denied";
    case Fault::pathFileAccessError: return "Path/File access error";
    case Fault::pathNotFound: return "Path not found";
  }
  // Reached only by a number without an enumerator, such as 9 cast to Fault, which the int16_t
  // enum can hold.
  return "Unprintable error";
}

}  // namespace kvx
