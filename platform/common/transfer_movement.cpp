#include "platform/common/transfer_movement.h"

namespace platform::transfer {

MovementWatch::MovementWatch(const TransferLimits& limits)
    : stall_limit_(limits.stall),
      low_speed_bytes_(limits.low_speed_bytes),
      low_speed_window_(limits.low_speed_window) {}

bool MovementWatch::Check(Clock::time_point now, std::uint64_t moved) {
  if (!moving_ || moved != last_moved_) {
    moving_ = true;
    last_moved_ = moved;
    last_movement_ = now;
  } else if (now - last_movement_ > stall_limit_) {
    return false;
  }
  return LowSpeedCheck(now, moved);
}

bool MovementWatch::LowSpeedCheck(Clock::time_point now, std::uint64_t moved) {
  if (low_speed_bytes_ == 0 || low_speed_window_ <= Clock::duration::zero()) return true;
  if (samples_.empty() || now - samples_.back().at >= kSampleSlice)
    samples_.push_back({now, moved});
  // The oldest sample kept is the last one at least a whole window old.
  while (samples_.size() > 1 && now - samples_[1].at >= low_speed_window_) samples_.pop_front();
  if (now - samples_.front().at < low_speed_window_) return true;
  return moved - samples_.front().moved >= low_speed_bytes_;
}

}  // namespace platform::transfer
