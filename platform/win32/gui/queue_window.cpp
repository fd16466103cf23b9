// The utility window behind the operation queue: a message-only window whose
// procedure carries out the queued window operations. Another thread wakes
// it with one PostMessageW and never waits for it.
#include <atomic>
#include <map>

#include "platform/gui/application.h"
#include "platform/win32/gui/win32_gui.h"

namespace platform::gui::win32 {

namespace {

constexpr wchar_t kQueueClass[] = L"KovaloQueue";

std::atomic<HWND> g_queue_window{nullptr};

// Timers asked for by RunLater, by id; GUI thread only.
struct Timers {
  UINT_PTR next_id = 1;
  std::map<UINT_PTR, std::function<void()>> steps;
};
Timers& TheTimers() {
  static Timers timers;
  return timers;
}

LRESULT CALLBACK QueueProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kDrainMessage:
      Drain();
      return 0;
    case kQuitMessage:
      RequestQuit();
      return 0;
    case kScreensMessage:
      FollowScreens();
      return 0;
    case WM_TIMER: {
      KillTimer(hwnd, wparam);
      auto& steps = TheTimers().steps;
      const auto it = steps.find(wparam);
      if (it == steps.end()) return 0;
      const std::function<void()> step = std::move(it->second);
      steps.erase(it);
      step();
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace

HWND QueueWindow() {
  return g_queue_window.load();
}

void StartTimer(std::chrono::milliseconds delay, std::function<void()> step) {
  Timers& timers = TheTimers();
  const UINT_PTR id = timers.next_id++;
  timers.steps.emplace(id, std::move(step));
  SetTimer(QueueWindow(), id, static_cast<UINT>(std::max<long long>(1, delay.count())), nullptr);
}

void StartQueueWindow() {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = QueueProcedure;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = kQueueClass;
  RegisterClassExW(&cls);
  g_queue_window.store(CreateWindowExW(0, kQueueClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       cls.hInstance, nullptr));
}

}  // namespace platform::gui::win32

namespace platform::gui::common {

void WakeGuiThread() {
  if (HWND queue = win32::QueueWindow()) PostMessageW(queue, win32::kDrainMessage, 0, 0);
}

}  // namespace platform::gui::common

namespace platform::gui {

void FlushQueuedOperations() {
  if (common::OnGuiThread()) common::Drain();
}

}  // namespace platform::gui
