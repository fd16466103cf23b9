#include "platform/transfer.h"

namespace platform {

std::optional<std::string> LoadFromURL(const std::string&, const std::optional<std::string>&,
                                       const std::optional<std::string>&, const std::string&,
                                       const std::string&) {
  return std::nullopt;
}
TransferLimits CurrentTransferLimits() { return {}; }
void SetTransferLimits(TransferLimits) {}
void AbortTransfers() {}

}  // namespace platform
