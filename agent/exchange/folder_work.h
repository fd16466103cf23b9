// Work on folders that may be remote (a network share, a drive that went to
// sleep) runs on a thread of its own, and the tick waits for it only so
// long. A share that stops answering blocks that thread, never the tick: the
// tick shows why and goes on, later ticks do not pile up behind the blocked
// work, and a quit request is never held up by it.
#pragma once

#include <chrono>
#include <functional>

namespace kovalo {

// How long the tick waits for its folder work. A share that answers at all
// answers within seconds; one that takes longer is, to the user, not there.
inline constexpr std::chrono::seconds kFolderWorkLimit{20};

// Runs `work` on the folder thread and waits until it is done, `limit` has
// passed or AbandonFolderWork() was called. True when it was done in time.
// While an earlier work still runs, false at once and `work` never runs.
// `work` may outlive the wait: it must own everything it touches.
bool RunFolderWork(std::function<void()> work, std::chrono::milliseconds limit = kFolderWorkLimit);

// Whether an earlier work still runs past its wait.
bool FolderWorkStuck();

// Ends every wait once `grace` has passed, now and later (the end of the
// run): a store under way may still finish in that time.
void AbandonFolderWork(std::chrono::milliseconds grace = std::chrono::milliseconds(0));

// Back to waiting (tests).
void ResetFolderWorkForTesting();
// In a process made by fork(), which has no folder thread and may start
// none: folder work runs on the calling thread (tests).
void RunFolderWorkInlineAfterForkForTesting();

}  // namespace kovalo
