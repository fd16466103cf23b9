// The stall and low-speed limits of one transfer (platform/transfer.h), as
// every backend counts them: from the moment the connection stands, the
// bytes of both directions together.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

#include "platform/transfer.h"

namespace platform::transfer {

class MovementWatch {
 public:
  using Clock = std::chrono::steady_clock;

  explicit MovementWatch(const TransferLimits& limits);

  // `moved`: the bytes moved so far, both directions. False when the
  // transfer must end: nothing moved for the stall limit, or too little
  // within the low-speed window. The first call starts both clocks.
  bool Check(Clock::time_point now, std::uint64_t moved);

 private:
  struct Sample {
    Clock::time_point at;
    std::uint64_t moved;
  };

  bool LowSpeedCheck(Clock::time_point now, std::uint64_t moved);

  // One sample per slice is plenty; it bounds the list to the window's
  // length in slices.
  static constexpr auto kSampleSlice = std::chrono::milliseconds(100);

  Clock::duration stall_limit_;
  std::uint64_t low_speed_bytes_;
  Clock::duration low_speed_window_;
  bool moving_ = false;  // the first check has come
  std::uint64_t last_moved_ = 0;
  Clock::time_point last_movement_{};
  std::deque<Sample> samples_;
};

}  // namespace platform::transfer
