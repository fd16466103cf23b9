// The shared agent state: the variables that the main thread and the
// timer's thread share. Single values are atomics; the two containers
// (aConf, AKN_ERRORS) lock each method call themselves; MELDUNGSTEXT and
// MELDEZEIT belong to the timer's thread alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "agent/foundation/assoc.h"

namespace platform {
class InstanceLock;
namespace gui {
class Dialog;
}
}  // namespace platform

namespace kovalo {

// Set once by Main before the timer starts.
extern AssocRef aConf;
extern std::atomic<bool> SERVER_OK;
extern std::atomic<bool> DOWNLOAD_OK;
extern std::atomic<bool> UPLOAD_OK;
extern std::atomic<int> RETRY_COUNTER;
extern AssocRef AKN_ERRORS;
extern std::string MELDUNGSTEXT;
extern std::atomic<std::int64_t> MELDEZEIT;
extern std::atomic<std::int64_t> LAST_DOWNLOAD;
extern std::atomic<bool> TESTBETRIEB;
extern std::atomic<bool> FEHLER_WIEDERHOLT_ANZEIGEN;
extern std::atomic<bool> INFO_ANZEIGEN;
inline constexpr int MAX_DISP = 120;

// A text that one thread writes and another reads, each access whole.
class SharedText {
 public:
  std::string Get() const {
    std::lock_guard lock(mutex_);
    return text_;
  }
  void Set(std::string text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};
// Why the last transfer brought no answer, in words of the service's code
// page; empty after an answer. Set with SERVER_OK.
extern SharedText NO_ANSWER_REASON;
// The notification box shown last; guarded by QQBOX_MUTEX.
extern std::shared_ptr<platform::gui::Dialog> oQQBOX;
extern std::mutex QQBOX_MUTEX;

// The data folder (ANSI, ends with '/') and the held single-instance lock.
extern std::string FILEPATH;
extern std::unique_ptr<platform::InstanceLock> STOP_FILE;

// Back to the initial values (tests).
void ResetAgentState();

}  // namespace kovalo
