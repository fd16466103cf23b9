#include "platform/curl/curl_handles.h"

#include <dlfcn.h>

#include <memory>
#include <mutex>

namespace platform::curl {
namespace {

bool GlobalInit() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}

// Name lookups and TLS sessions, shared by every thread's handle: a thread
// that starts later finds the service's address and resumes its session.
class Share {
 public:
  Share() : share_(curl_share_init()) {
    if (!share_) return;
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Share::Lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Share::Unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  // At the process's end. A thread still holding a handle then (a host
  // program's thread in the inquiry library) keeps the share in use, and
  // curl refuses to clean it up: it is left to the system.
  ~Share() {
    if (share_) curl_share_cleanup(share_);
  }
  Share(const Share&) = delete;
  Share& operator=(const Share&) = delete;

  CURLSH* get() const { return share_; }

 private:
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Share*>(self)->locks_[Index(data)].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Share*>(self)->locks_[Index(data)].unlock();
  }
  static int Index(curl_lock_data data) {
    const int index = static_cast<int>(data);
    return index >= 0 && index < CURL_LOCK_DATA_LAST ? index : 0;
  }

  CURLSH* share_;
  std::mutex locks_[CURL_LOCK_DATA_LAST];
};

Share& TheShare() {
  static Share share;
  return share;
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};

// One thread's handles; its connections close when the thread ends.
class Kept {
 public:
  Kept() {
    if (!GlobalInit()) return;
    CURLSH* share = TheShare().get();  // made before this object, so it outlives it
    multi_.reset(curl_multi_init());
    easy_.reset(curl_easy_init());
    if (!multi_ || !easy_) {
      easy_.reset();
      multi_.reset();
      return;
    }
    if (share) curl_easy_setopt(easy_.get(), CURLOPT_SHARE, share);
  }

  ThreadHandles handles() const { return {easy_.get(), multi_.get()}; }

 private:
  // The easy handle goes first: it leaves the share, then its connections
  // close with the multi handle.
  std::unique_ptr<CURLM, MultiDeleter> multi_;
  std::unique_ptr<CURL, EasyDeleter> easy_;
};

}  // namespace

ThreadHandles HandlesOfThisThread() {
  thread_local Kept kept;
  return kept.handles();
}

void KeepModuleLoaded() {
  static std::once_flag once;
  std::call_once(once, [] {
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&KeepModuleLoaded), &self) == 0 || self.dli_fname == nullptr)
      return;
    // The handle is never closed on purpose: that is what keeps the module.
    // For the program itself (not a library) nothing is found, and nothing
    // needs keeping.
    (void)dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  });
}

}  // namespace platform::curl
