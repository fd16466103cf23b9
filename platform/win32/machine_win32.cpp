// The computer's NetBIOS name and the processor revision, as Windows itself
// fills COMPUTERNAME and PROCESSOR_REVISION.
#include <windows.h>

#include "platform/common/machine_backend.h"
#include "platform/machine.h"
#include "platform/win32/wide.h"

namespace platform::backend {

std::optional<std::string> SystemHostName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size) || size == 0) return std::nullopt;
  return win32::LocalName(std::wstring_view(name, size));
}

std::optional<std::string> SystemProcessorRevision() {
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  // Model and stepping in the high and low byte hold for x86 processors only.
  if (info.wProcessorArchitecture != PROCESSOR_ARCHITECTURE_AMD64 &&
      info.wProcessorArchitecture != PROCESSOR_ARCHITECTURE_INTEL)
    return std::nullopt;
  return ProcessorRevisionFrom(info.wProcessorRevision >> 8, info.wProcessorRevision & 0xFF);
}

}  // namespace platform::backend
