// Owners for the Windows handles the backend holds, one per kind of release.
#pragma once

#include <windows.h>

#include <utility>

namespace platform::win32 {

// A move-only owner that closes its handle when it is destroyed, reset or assigned over. The
// Traits class supplies what an empty owner holds, which values count as a handle and which call
// closes one. get() only lends the handle, while release() hands it out unclosed and leaves the
// owner empty.
template <typename Traits>
class UniqueHandle {
 public:
  using Handle = typename Traits::Handle;
  UniqueHandle() = default;
  explicit UniqueHandle(Handle h) : h_(h) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : h_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    // release() empties the source before reset() closes the old handle, so two owners never hold
    // the same one.
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  bool valid() const { return Traits::Valid(h_); }
  Handle get() const { return h_; }
  Handle release() { return std::exchange(h_, Traits::kInvalid); }
  // `h` must not be the handle already held: it would be closed and then kept.
  void reset(Handle h = Traits::kInvalid) {
    if (Traits::Valid(h_)) Traits::Close(h_);
    h_ = h;
  }

 private:
  Handle h_ = Traits::kInvalid;
};

// Files and other kernel objects that CreateFileW reports as INVALID_HANDLE_VALUE.
struct FileTraits {
  using Handle = HANDLE;
  // INVALID_HANDLE_VALUE is an integer cast to a pointer, which constexpr does not allow.
  static inline const Handle kInvalid = INVALID_HANDLE_VALUE;
  static bool Valid(Handle h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  static void Close(Handle h) { CloseHandle(h); }
};
using UniqueFile = UniqueHandle<FileTraits>;

// Processes, threads, events: null when absent.
struct KernelTraits {
  using Handle = HANDLE;
  static constexpr Handle kInvalid = nullptr;
  static bool Valid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { CloseHandle(h); }
};
using UniqueKernel = UniqueHandle<KernelTraits>;

// Search handles from FindFirstFileW must be closed with FindClose, not CloseHandle.
struct FindTraits {
  using Handle = HANDLE;
  static inline const Handle kInvalid = INVALID_HANDLE_VALUE;
  static bool Valid(Handle h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  static void Close(Handle h) { FindClose(h); }
};
using UniqueFind = UniqueHandle<FindTraits>;

struct KeyTraits {
  using Handle = HKEY;
  static constexpr Handle kInvalid = nullptr;
  static bool Valid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { RegCloseKey(h); }
};
using UniqueKey = UniqueHandle<KeyTraits>;

}  // namespace platform::win32
