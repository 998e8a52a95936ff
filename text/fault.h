// Run-time faults and results that may carry one.
//
// A step of the run that can fail returns a Result<T> (a value or a fault
// number) or a Status (a fault number, none on success). The caller decides
// what the fault means; nothing here throws. The fault numbers and their
// message texts are fixed: stored scripts compare them.
#pragma once

#include <cassert>
#include <cstdint>
#include <string_view>
#include <utility>

namespace kvx {

enum class Fault : int16_t {
  none = 0,
  illegalFunctionCall = 5,
  overflow = 6,
  outOfMemory = 7,
  divisionByZero = 11,
  typeMismatch = 13,
  outOfStringSpace = 14,
  badFileNameOrNumber = 52,
  fileNotFound = 53,
  badFileMode = 54,
  fileAlreadyOpen = 55,
  deviceIoError = 57,
  diskFull = 61,
  inputPastEndOfFile = 62,
  badFileName = 64,
  tooManyFiles = 67,
  deviceUnavailable = 68,
  permissionDenied = 70,
  pathFileAccessError = 75,
  pathNotFound = 76,
};

// Whether the run goes on after a step, or ends (after a fatal diagnostic
// or a failed output); every caller passes endRun up to the driver.
enum class [[nodiscard]] Flow { goOn, endRun };

// The message the program prints for an untrapped fault.
std::string_view faultMessage(Fault fault);

// A fault number, none on success.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Fault fault) : fault_(fault) {}
  static Status success() { return Status(); }
  bool ok() const { return fault_ == Fault::none; }
  Fault fault() const { return fault_; }

 private:
  Fault fault_ = Fault::none;
};

// A value, or the fault that prevented it.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Fault fault) : fault_(fault) {}
  bool ok() const { return fault_ == Fault::none; }
  Fault fault() const { return fault_; }
  // Only a result without a fault holds a value.
  const T& value() const {
    assert(ok());
    return value_;
  }
  T& value() {
    assert(ok());
    return value_;
  }

 private:
  T value_{};
  Fault fault_ = Fault::none;
};

// The run's fault status: the number of the last trapped fault, 0 for none.
// Only the open checks read it, and they clear it just before their open.
struct FaultStatus {
  int16_t number = 0;

  void record(Fault fault) { number = static_cast<int16_t>(fault); }
  void clear() { number = 0; }
  bool any() const { return number != 0; }
};

// Stores a result into its target, or records its fault and leaves the
// target as it was: the assignment of a faulted step is not made.
template <class Target, class T>
bool storeOrTrap(Target& target, const Result<T>& result, FaultStatus& status) {
  if (!result.ok()) {
    status.record(result.fault());
    return false;
  }
  target = result.value();
  return true;
}

// value := value + step as a 16-bit integer (a line count, a frame number, a
// countdown). A sum out of range is an overflow: it is recorded and value
// keeps what it held, so a count that reaches 32767 stays there.
inline bool add16OrTrap(int16_t& value, int step, FaultStatus& status) {
  const int sum = value + step;
  if (sum < INT16_MIN || sum > INT16_MAX) {
    status.record(Fault::overflow);
    return false;
  }
  value = static_cast<int16_t>(sum);
  return true;
}

// Records a failed status; true when a fault was trapped, so that a step
// reads `if (trapped(step(), faults)) break;`.
inline bool trapped(Status s, FaultStatus& status) {
  if (!s.ok()) status.record(s.fault());
  return !s.ok();
}

// Records a failed status, for a step whose caller reads the fault status
// later.
inline void trap(Status s, FaultStatus& status) { (void)trapped(s, status); }

}  // namespace kvx
