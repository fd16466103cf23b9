#include "platform/memory.h"

#include <cstdlib>  // defines __GLIBC__ where that is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void KeepFreedMemory() {
#if defined(__GLIBC__)
  // glibc gives back the top of its heap once 128 KiB lie free there and
  // maps every block above 128 KiB on its own; both thresholds only grow
  // with use. Fixed at these sizes, an answer of a hundred thousand files
  // reuses the memory of the last one; blocks larger than 32 MiB (a whole
  // large answer) still go back at once.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace platform
