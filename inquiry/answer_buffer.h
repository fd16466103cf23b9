// The answer handed across the library's C boundary.
#pragma once

#include <cstddef>
#include <string>

namespace kovalo::inquiry {

// A copy of `answer` plus a terminating zero byte, in memory the caller
// releases with kovalo_inquiry_free() (the process heap on Windows, malloc
// elsewhere). Nothing (nullptr) when the memory cannot be had.
char* CallerOwnedCopy(const std::string& answer);

}  // namespace kovalo::inquiry
