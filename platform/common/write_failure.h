// The cause of a thread's last failed write, kept where the backends' write
// functions can record it.
#pragma once

#include "platform/files.h"

namespace platform::common {

void RecordWriteFailure(WriteFailure failure);

}  // namespace platform::common
