#include "platform/common/write_failure.h"

namespace platform {
namespace {

// Per thread: the tick's writes and the main thread's never mix causes.
thread_local WriteFailure last_failure = WriteFailure::kNone;

}  // namespace

namespace common {

void RecordWriteFailure(WriteFailure failure) {
  last_failure = failure;
}

}  // namespace common

WriteFailure LastWriteFailure() {
  return last_failure;
}

}  // namespace platform
