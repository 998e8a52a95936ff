#include "text/clock.h"

#include <chrono>

#include "text/host/host.h"

namespace kvx {

int64_t wallClock() { return host::wallClock(); }

int64_t monotonicClock() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace kvx
