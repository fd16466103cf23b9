#include "platform/gui/common/operation_queue.h"

#include <atomic>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace platform::gui::common {
namespace {

struct Queue {
  std::mutex mutex;
  std::deque<std::function<void()>> ops;
  bool wake_pending = false;
  std::atomic<bool> started{false};
  std::atomic<std::thread::id> gui_thread{};
};

constinit std::atomic<bool> g_exiting{false};

Queue& TheQueue() {
  static Queue queue;
  return queue;
}

}  // namespace

bool OnGuiThread() {
  Queue& q = TheQueue();
  return q.started.load() && q.gui_thread.load() == std::this_thread::get_id();
}

bool Exiting() {
  return g_exiting.load();
}

void StartQueue() {
  Queue& q = TheQueue();
  // Registered after the queue exists, so it runs before the queue goes.
  static const bool registered = [] {
    std::atexit([] { g_exiting.store(true); });
    return true;
  }();
  (void)registered;
  q.gui_thread.store(std::this_thread::get_id());
  q.started.store(true);
  Drain();
}

void Post(std::function<void()> op) {
  if (Exiting()) return;
  Queue& q = TheQueue();
  bool wake = false;
  {
    std::lock_guard lock(q.mutex);
    q.ops.push_back(std::move(op));
    if (!OnGuiThread() && q.started.load() && !q.wake_pending) {
      q.wake_pending = true;
      wake = true;
    }
  }
  if (OnGuiThread()) {
    Drain();
  } else if (wake) {
    WakeGuiThread();
  }
}

void Drain() {
  Queue& q = TheQueue();
  for (;;) {
    std::function<void()> op;
    {
      std::lock_guard lock(q.mutex);
      q.wake_pending = false;
      if (q.ops.empty()) return;
      op = std::move(q.ops.front());
      q.ops.pop_front();
    }
    // One at a time without the lock: an operation may itself ask for more
    // (a nested drain then carries on with the same queue, still in order).
    op();
  }
}

}  // namespace platform::gui::common
