#include "inquiry/answer_buffer.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace kovalo::inquiry {

namespace {
// A DLL and its caller may each carry their own C run time, so on Windows the
// answer goes on the heap every module of the process shares.
void* AllocateForCaller(std::size_t size) {
#ifdef _WIN32
  return HeapAlloc(GetProcessHeap(), 0, size);
#else
  return std::malloc(size);
#endif
}
}  // namespace

char* CallerOwnedCopy(const std::string& answer) {
  auto* copy = static_cast<char*>(AllocateForCaller(answer.size() + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, answer.data(), answer.size());
  copy[answer.size()] = '\0';
  return copy;
}

}  // namespace kovalo::inquiry
