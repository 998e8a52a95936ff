// Run-time faults and results that may carry one.
//
// A step that can fail returns a Status (a fault number, none on success)
// or a Result<T> (a value or a Status). This is the program's one way of
// reporting failure, from the host up: nothing here throws. The caller
// decides what a failure means by its fault number, never by its words.
// The fault numbers and their message texts are fixed: stored scripts
// compare them.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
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
  fileAlreadyExists = 58,
  diskFull = 61,
  inputPastEndOfFile = 62,
  badFileName = 64,
  tooManyFiles = 67,
  deviceUnavailable = 68,
  permissionDenied = 70,
  renameAcrossDisks = 74,
  pathFileAccessError = 75,
  pathNotFound = 76,
};

// Whether the run goes on after a step, or ends (after a fatal diagnostic
// or a failed output); every caller passes endRun up to the driver.
enum class [[nodiscard]] Flow { goOn, endRun };

// The message the program prints for an untrapped fault.
std::string_view faultMessage(Fault fault);

// A fault number, none on success. A failure may also carry the host's
// own words for it ("No such file or directory") and the step it stopped
// ("cannot make /tmp/a"), for a message that names both; a plain fault
// costs nothing more than its number.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Fault fault) : fault_(fault) {}
  // A failure with the host's words for it (none when `reason` is empty).
  Status(Fault fault, std::string reason);
  Status(const Status& other);
  Status& operator=(const Status& other);
  Status(Status&&) noexcept = default;
  Status& operator=(Status&&) noexcept = default;
  ~Status() = default;

  static Status success() { return Status(); }
  bool ok() const { return fault_ == Fault::none; }
  Fault fault() const { return fault_; }
  // The host's words, else the fault's message; empty on success.
  std::string_view reason() const;
  // "STEP: REASON", or the reason alone where no step was named, or the
  // step alone where the failure has no words.
  std::string message() const;
  // The same failure, as the stopping of `step` ("cannot make /tmp/a").
  Status during(std::string step) const;

 private:
  struct Words {
    std::string reason;
    std::string step;
  };
  Fault fault_ = Fault::none;
  std::unique_ptr<Words> words_;  // only on a failure that has words
};

// For a caller that still reports failures as words of its own: true on
// success, else false with `error` set to the status's message.
inline bool succeeded(const Status& status, std::string& error) {
  if (status.ok()) return true;
  error = status.message();
  return false;
}

// A value, or the failure that prevented it.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Fault fault) : status_(fault) {}
  Result(Status status) : status_(std::move(status)) {}
  bool ok() const { return status_.ok(); }
  Fault fault() const { return status_.fault(); }
  const Status& status() const { return status_; }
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
  Status status_;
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
