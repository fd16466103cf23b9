// What the computer says about itself: its name and its processor. These
// stand in for COMPUTERNAME and PROCESSOR_REVISION where the environment does
// not carry them, so that two computers never share one machine
// identification.
//
// A backend provides HostName() and ProcessorRevision(); Windows can answer
// both from the system (the computer name, and the processor revision of the
// system information, written as below), Linux from gethostname() and
// /proc/cpuinfo. ProcessorRevisionFrom() is shared by every backend.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The computer's name as the system knows it, in the system's own form (a
// local name, like a path; not yet in the service's code page). Nothing when
// the system has none.
std::optional<std::string> HostName();

// The processor's model and stepping as Windows writes PROCESSOR_REVISION for
// x86 processors: four lower-case hexadecimal digits, the model (with the
// extended model folded in, as the processor reports it to programs) in the
// first two, the stepping in the last two; model 0x55 stepping 7 gives
// "5507". Nothing when the processor reports no model or stepping (other
// architectures).
std::optional<std::string> ProcessorRevision();

// The revision text for a model and stepping; nothing when either lies
// outside 0..255.
std::optional<std::string> ProcessorRevisionFrom(long model, long stepping);

// Tests give the two answers themselves; empty functions restore the
// system's.
struct MachineForTesting {
  std::function<std::optional<std::string>()> host_name;
  std::function<std::optional<std::string>()> processor_revision;
};
void SetMachineForTesting(MachineForTesting machine);

}  // namespace platform
