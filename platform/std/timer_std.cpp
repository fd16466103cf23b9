#include "platform/timer.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

std::mutex& HookMutex() {
  static std::mutex mutex;
  return mutex;
}
TimerErrorHook& Hook() {
  static TimerErrorHook hook;
  return hook;
}

struct TimerState {
  std::mutex mutex;
  std::condition_variable changed;   // new settings for the worker
  std::condition_variable finished;  // a run has ended
  std::thread::id worker_id;
  bool armed = false;
  bool running = false;
  Clock::duration interval{};
  Clock::time_point next_run{};
  std::shared_ptr<const TimerBlock> block;
};

void RunWorker(const std::shared_ptr<TimerState>& state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    if (!state->armed) {
      state->changed.wait(lock);
      continue;
    }
    if (Clock::now() < state->next_run) {
      state->changed.wait_until(lock, state->next_run);
      continue;
    }
    auto block = state->block;
    state->next_run += state->interval;
    // A run that took longer than the interval is followed at once, not by a
    // burst of the runs it missed.
    if (state->next_run < Clock::now()) state->next_run = Clock::now();
    state->running = true;
    lock.unlock();
    // The block's failure must not end the worker, and with it every later
    // run; it is told instead.
    std::string failure;
    try {
      if (block && *block) (*block)();
    } catch (const std::exception& e) {
      failure = e.what();
      if (failure.empty()) failure = "Ausnahme ohne Text";
    } catch (...) {
      failure = "unbekannte Ausnahme";
    }
    if (!failure.empty()) {
      TimerErrorHook hook;
      {
        std::lock_guard hook_lock(HookMutex());
        hook = Hook();
      }
      if (hook) {
        try {
          hook(failure);
        } catch (...) {
        }
      }
    }
    lock.lock();
    state->running = false;
    state->finished.notify_all();
  }
}

// The worker keeps the state alive beyond the end of main(), so a run still in
// progress at exit never touches a destroyed object.
std::shared_ptr<TimerState> Timer() {
  static std::shared_ptr<TimerState> state = [] {
    auto created = std::make_shared<TimerState>();
    std::thread worker(RunWorker, created);
    created->worker_id = worker.get_id();
    worker.detach();
    return created;
  }();
  return state;
}

}  // namespace

void SetTimerErrorHook(TimerErrorHook hook) {
  std::lock_guard lock(HookMutex());
  Hook() = std::move(hook);
}

void SetTimerEvent(int hundredths, TimerBlock block) {
  auto state = Timer();
  std::shared_ptr<const TimerBlock> previous;
  std::unique_lock lock(state->mutex);
  state->armed = false;
  state->changed.notify_all();
  // From inside the block there is no run to wait for but our own.
  if (std::this_thread::get_id() != state->worker_id)
    state->finished.wait(lock, [&] { return !state->running; });
  previous = std::move(state->block);
  if (hundredths > 0) {
    state->interval = std::chrono::milliseconds(hundredths) * 10;
    state->next_run = Clock::now() + state->interval;
    state->block = std::make_shared<const TimerBlock>(std::move(block));
    state->armed = true;
    state->changed.notify_all();
  }
  lock.unlock();
  // `previous` (and whatever its block captured) is released here, outside the lock.
}

}  // namespace platform
