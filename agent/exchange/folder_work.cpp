#include "agent/exchange/folder_work.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace kovalo {

namespace {

struct Worker {
  std::mutex mutex;
  std::condition_variable wake;  // a job for the thread
  std::condition_variable done;  // the job has finished
  std::function<void()> job;
  bool busy = false;
  bool abandoned = false;
  std::chrono::steady_clock::time_point abandon_at;  // waits end then, once abandoned
  bool started = false;
  unsigned long finished = 0;  // jobs done so far
};

// The thread holds its own share: it may still be blocked in a call on a
// dead share when the process ends, and must never find its state gone.
const std::shared_ptr<Worker>& SharedWorker() {
  static const std::shared_ptr<Worker> worker = std::make_shared<Worker>();
  return worker;
}

bool inline_work = false;  // set only in a process made by fork() (tests)
Worker& TheWorker() {
  return *SharedWorker();
}

void Loop(std::shared_ptr<Worker> shared) {
  Worker& worker = *shared;
  std::unique_lock lock(worker.mutex);
  for (;;) {
    worker.wake.wait(lock, [&] { return static_cast<bool>(worker.job); });
    std::function<void()> job = std::move(worker.job);
    worker.job = nullptr;
    lock.unlock();
    job();
    lock.lock();
    worker.busy = false;
    ++worker.finished;
    worker.done.notify_all();
  }
}

}  // namespace

bool RunFolderWork(std::function<void()> work, std::chrono::milliseconds limit) {
  if (inline_work) {
    work();
    return true;
  }
  Worker& worker = TheWorker();
  std::unique_lock lock(worker.mutex);
  const auto now = std::chrono::steady_clock::now();
  if (worker.busy || (worker.abandoned && now >= worker.abandon_at)) return false;
  if (!worker.started) {
    std::thread(Loop, SharedWorker()).detach();
    worker.started = true;
  }
  worker.busy = true;
  worker.job = std::move(work);
  const unsigned long mine = worker.finished + 1;
  worker.wake.notify_one();
  auto until = now + limit;
  for (;;) {
    if (worker.abandoned) until = std::min(until, worker.abandon_at);
    if (worker.finished >= mine) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    worker.done.wait_until(lock, until);
  }
}

bool FolderWorkStuck() {
  Worker& worker = TheWorker();
  std::lock_guard lock(worker.mutex);
  return worker.busy;
}

void AbandonFolderWork(std::chrono::milliseconds grace) {
  Worker& worker = TheWorker();
  std::lock_guard lock(worker.mutex);
  const auto at = std::chrono::steady_clock::now() + grace;
  worker.abandon_at = worker.abandoned ? std::min(worker.abandon_at, at) : at;
  worker.abandoned = true;
  worker.done.notify_all();
}

void ResetFolderWorkForTesting() {
  Worker& worker = TheWorker();
  std::lock_guard lock(worker.mutex);
  worker.abandoned = false;
}

void RunFolderWorkInlineAfterForkForTesting() {
  // The copy of a process has none of its threads, and may start none (the
  // thread sanitizer forbids it): work runs on the calling thread.
  inline_work = true;
}

}  // namespace kovalo
