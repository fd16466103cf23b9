// How the process's memory allocator treats freed memory.
#pragma once

namespace platform {

// Lets the allocator keep memory freed by one exchange for the next, up to a
// bound, instead of handing it back to the system at once: every decoded
// answer would otherwise fault the same pages in anew, which costs more than
// the decoding itself. Called once at start-up, before other threads run.
void KeepFreedMemory();

}  // namespace platform
