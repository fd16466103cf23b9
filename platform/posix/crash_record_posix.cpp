// The record is written from the signal handler, where only async-signal-safe
// calls may run: everything it needs (the folder's descriptor, the text of
// the version, the offset of local time) is made beforehand, the file name
// and numbers are formatted by hand, and backtrace() is called once at set-up
// so that its library is loaded before a crash needs it.
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/crash_record.h"
#include "platform/posix/signal_names.h"
#include "platform/posix/system_path.h"

namespace platform {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

int g_folder = -1;
char g_version[64];
long g_utc_offset = 0;  // seconds east of UTC when the recording began
// Room for the handler when the stack itself has overflowed.
alignas(16) char g_alt_stack[64 * 1024];

// Appends decimal digits, at least `width` of them.
char* Digits(char* out, unsigned long value, int width) {
  char buffer[24];
  int n = 0;
  do {
    buffer[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 || n < width);
  while (n > 0) *out++ = buffer[--n];
  return out;
}

char* Text(char* out, const char* text) {
  while (*text != '\0') *out++ = *text++;
  return out;
}

char* Hex(char* out, unsigned long value) {
  out = Text(out, "0x");
  char buffer[20];
  int n = 0;
  do {
    buffer[n++] = "0123456789abcdef"[value & 15];
    value >>= 4;
  } while (value != 0);
  while (n > 0) *out++ = buffer[--n];
  return out;
}

const char* NameOf(int sig) {
  const char* name = posix::SignalNameOrNull(sig);
  return name != nullptr ? name : "?";
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian, by eras of 400 years).
void CivilFromDays(long z, long* y, unsigned* m, unsigned* d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<long>(yoe) + era * 400 + (*m <= 2 ? 1 : 0);
}

// "YYYYMMDD-HHMMSS" of local time.
char* Stamp(char* out) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const long local = now.tv_sec + g_utc_offset;
  long days = local / 86400;
  long secs = local % 86400;
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  long y = 0;
  unsigned m = 0, d = 0;
  CivilFromDays(days, &y, &m, &d);
  out = Digits(out, static_cast<unsigned long>(y), 4);
  out = Digits(out, m, 2);
  out = Digits(out, d, 2);
  *out++ = '-';
  out = Digits(out, static_cast<unsigned long>(secs / 3600), 2);
  out = Digits(out, static_cast<unsigned long>(secs / 60 % 60), 2);
  return Digits(out, static_cast<unsigned long>(secs % 60), 2);
}

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

extern "C" void OnFatalSignal(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  char name[64];
  char* p = Text(name, "absturz-");
  p = Stamp(p);
  char* stamp_end = p;
  p = Text(p, ".txt");
  *p = '\0';
  int fd = ::openat(g_folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // Two crashes in one second: the later one gets a number.
  for (int n = 2; fd < 0 && errno == EEXIST && n < 10; ++n) {
    p = stamp_end;
    *p++ = '-';
    p = Digits(p, static_cast<unsigned long>(n), 1);
    p = Text(p, ".txt");
    *p = '\0';
    fd = ::openat(g_folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  }
  if (fd >= 0) {
    char head[512];
    char* h = Text(head, "Kovalo Agent ");
    h = Text(h, g_version);
    h = Text(h, "\nZeit: ");
    h = Stamp(h);
    h = Text(h, "\nSignal: ");
    h = Text(h, NameOf(sig));
    h = Text(h, " (");
    h = Digits(h, static_cast<unsigned long>(sig), 1);
    h = Text(h, ")");
    if (info != nullptr && info->si_code <= 0) {
      // Sent, not caused: by kill(), abort() or raise().
      h = Text(h, ", gesendet von Prozess ");
      h = Digits(h, static_cast<unsigned long>(info->si_pid), 1);
    } else if (info != nullptr) {
      h = Text(h, ", Adresse ");
      h = Hex(h, reinterpret_cast<unsigned long>(info->si_addr));
      h = Text(h, ", Code ");
      h = Digits(h, static_cast<unsigned long>(info->si_code), 1);
    }
    h = Text(h, "\nProzess: ");
    h = Digits(h, static_cast<unsigned long>(::getpid()), 1);
    h = Text(h, ", Thread: ");
    h = Digits(h, static_cast<unsigned long>(::syscall(SYS_gettid)), 1);
    h = Text(h,
             "\nBacktrace des abstuerzenden Threads (addr2line -e kovalo_agent -f -C ADRESSE):\n");
    WriteAll(fd, head, static_cast<std::size_t>(h - head));
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
  }
  errno = saved_errno;
  // SA_RESETHAND has put the default action back: the signal, pending while
  // the handler runs, ends the process as it would have, and a monitor sees
  // which one.
  ::raise(sig);
}

}  // namespace

bool RecordCrashes(const std::string& folder, const std::string& version) {
  auto sys = posix::SystemPath(folder);
  if (!sys || !posix::CreateFolderTree(*sys, 0700)) return false;
  const int fd = ::open(sys->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  if (g_folder >= 0) ::close(g_folder);
  g_folder = fd;
  const std::size_t n = std::min(version.size(), sizeof g_version - 1);
  std::memcpy(g_version, version.data(), n);
  g_version[n] = '\0';
  const time_t now = std::time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  g_utc_offset = local.tm_gmtoff;
  void* warm_up[1];
  ::backtrace(warm_up, 1);

  stack_t alt{};
  alt.ss_sp = g_alt_stack;
  alt.ss_size = sizeof g_alt_stack;
  ::sigaltstack(&alt, nullptr);
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int sig : kFatalSignals) ::sigaction(sig, &action, nullptr);
  return true;
}

void PruneCrashRecords(const std::string& folder, int keep) {
  auto sys = posix::SystemPath(folder);
  if (!sys) return;
  std::error_code error;
  for (const char* ext : {".txt", ".dmp"}) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(*sys, error)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("absturz-") && name.ends_with(ext)) names.push_back(name);
    }
    // The names sort as their times do.
    std::sort(names.begin(), names.end());
    for (std::size_t i = 0; i + static_cast<std::size_t>(keep) < names.size(); ++i)
      std::filesystem::remove(*sys + names[i], error);
  }
}

}  // namespace platform
