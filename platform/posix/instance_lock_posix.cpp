#include "platform/instance_lock.h"

namespace platform {

std::unique_ptr<InstanceLock> InstanceLock::Acquire(const std::string&) { return nullptr; }
InstanceLock::InstanceLock(int fd, std::string system_path)
    : fd_(fd), system_path_(std::move(system_path)) {}
InstanceLock::~InstanceLock() = default;

}  // namespace platform
