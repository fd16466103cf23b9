// The queue of window operations, shared by the toolkit backends.
//
// Window operations may be asked for on any thread, but only the GUI thread
// (the one that called StartQueue) touches the toolkit. Other threads push
// and wake the GUI thread, so they never wait for it; the GUI thread pushes
// and drains at once, which keeps the asked order across both.
#pragma once

#include <functional>

namespace platform::gui::common {

// True on the thread that called StartQueue.
bool OnGuiThread();
// Queues a window operation. On the GUI thread the queue is carried out at
// once; elsewhere the GUI thread is woken and the caller returns.
void Post(std::function<void()> op);
// Carries out every queued operation. GUI thread only.
void Drain();
// Makes the calling thread the GUI thread and carries out what was queued
// before. Called by the backend once its toolkit is up.
void StartQueue();
// True once the process has begun to exit: the toolkit's own globals may
// already be gone, so windows are left to the end of the process.
bool Exiting();

// Defined by each backend: make the GUI thread call Drain() soon. Called from
// other threads without waiting; at most once until the next Drain.
void WakeGuiThread();

}  // namespace platform::gui::common
