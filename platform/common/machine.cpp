/*
 * Answers questions about the computer from a replacement function when one has been set, and from
 * the backend otherwise. One mutex guards the replacements.
 */
#include "platform/machine.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/common/machine_backend.h"

namespace platform {
namespace {

std::mutex machine_mutex;
MachineForTesting test_machine;

}  // namespace

std::optional<std::string> HostName() {
  std::function<std::optional<std::string>()> answer;
  {
    // Only the copy happens under the lock, so a replacement may itself call
    // SetMachineForTesting() without deadlocking.
    std::lock_guard lock(machine_mutex);
    answer = test_machine.host_name;
  }
  return answer ? answer() : backend::SystemHostName();
}

std::optional<std::string> ProcessorRevision() {
  std::function<std::optional<std::string>()> answer;
  {
    std::lock_guard lock(machine_mutex);
    answer = test_machine.processor_revision;
  }
  return answer ? answer() : backend::SystemProcessorRevision();
}

std::optional<std::string> ProcessorRevisionFrom(long model, long stepping) {
  // Two hex digits hold at most 0xFF, so the text has exactly four: model 158, stepping 10 gives
  // "9e0a".
  if (model < 0 || model > 0xFF || stepping < 0 || stepping > 0xFF) return std::nullopt;
  char text[8];
  std::snprintf(text, sizeof text, "%02lx%02lx", model, stepping);
  return std::string(text);
}

void SetMachineForTesting(MachineForTesting machine) {
  std::lock_guard lock(machine_mutex);
  test_machine = std::move(machine);
}

}  // namespace platform
