#pragma once

#include <chrono>
#include <cstdint>

namespace kaminex {

// Milliseconds of the monotonic clock, for every time-out, throttle and rate (wall-clock time
// only ever dates files).
inline std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace kaminex
