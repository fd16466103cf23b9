/*
 * Passes work to the shared window-operation queue, which drops it once process exit begins.
 */
#include "platform/gui/application.h"
#include "platform/gui/common/operation_queue.h"

namespace platform::gui {

void RunOnGuiThread(std::function<void()> op) {
  common::Post(std::move(op));
}

}  // namespace platform::gui
