// The library's one export. Everything behind it is C++; nothing of that
// (exceptions included) may reach the caller.
#include "inquiry/kovalo_inquiry.h"

#include "inquiry/answer_buffer.h"
#include "inquiry/inquiry.h"

extern "C" KOVALO_API char* KOVALO_CALL NACHFRAGE(const char* obj, const char* von, const char* bis,
                                                  const char* vorgang, size_t* length) {
  if (length != nullptr) *length = 0;
  if (obj == nullptr || von == nullptr || bis == nullptr || vorgang == nullptr) return nullptr;
  try {
    const std::string antwort = kovalo::inquiry::Inquire(obj, von, bis, vorgang);
    char* result = kovalo::inquiry::CallerOwnedCopy(antwort);
    if (result != nullptr && length != nullptr) *length = antwort.size();
    return result;
  } catch (...) {
    return nullptr;
  }
}
