// The run's two clocks: the wall clock, which records and file servers
// tell time by, and a monotonic one for how long something took, which no
// change of the wall clock moves. Both in nanoseconds; every clock of the
// programs is one of these.
#pragma once

#include <cstdint>

namespace kvx {

// Nanoseconds since 1970 by this host's clock, the one its file system's
// change times come from.
int64_t wallClock();
// Nanoseconds since a fixed point of this process's life.
int64_t monotonicClock();
// Seconds between two monotonic readings.
inline double secondsBetween(int64_t from, int64_t to) {
  return static_cast<double>(to - from) / 1e9;
}

}  // namespace kvx
