// The limits every backend's transfers apply, set once for the process.
#include <mutex>

#include "platform/transfer.h"

namespace platform {
namespace {

std::mutex limits_mutex;
TransferLimits current_limits;

}  // namespace

TransferLimits CurrentTransferLimits() {
  std::lock_guard lock(limits_mutex);
  return current_limits;
}

void SetTransferLimits(TransferLimits limits) {
  std::lock_guard lock(limits_mutex);
  current_limits = limits;
}

}  // namespace platform
