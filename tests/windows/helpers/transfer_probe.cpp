// One transfer through the platform, driven from the command line, for the
// Linux-side tests under Wine (tests/wine/):
//
//   transfer_probe OUT URL [--port=P] [--proxy=X] [--method=M] [--body=FILE]
//                  [--connect-ms=N] [--stall-ms=N] [--max-bytes=N]
//                  [--low-speed=BYTES/MS] [--abort-after-ms=N] [--call-max=N]
//                  [--times=N] [--stop-when=FILE] [--grace-ms=N]
//
// Writes the answer body into OUT and prints "answer N ms T", or prints
// "none 0 ms T reason R status S" (R: the number of platform::NoAnswer, S:
// the HTTP status) and ends with 3 when no answer arrived. --call-max is the
// per-call answer limit, --max-bytes the process-wide one. --times makes
// that many transfers one after the other in this one process (what a
// transfer remembers for the next), a line for each; the status is the
// last one's. Ends with "sessions N": the WinHTTP sessions the process
// opened.
//
// What arrived of an answer that did not end cleanly goes into OUT.partial,
// its size onto the line ("... partial P"). --stop-when asks for the stop at
// the end of the run once FILE exists (so that a test makes it when the
// peer has sent what it needs), with --grace-ms for an arriving answer;
// "stopped T ms before the end" then tells how long the transfer went on.
#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "platform/transfer.h"
#include "platform/winhttp/sessions.h"
#include "tests/windows/win_fixture.h"

using kovalo::wintest::ReadBytes;
using kovalo::wintest::Utf8;
using kovalo::wintest::WriteBytes;

int main() {
  int argc = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (wide == nullptr || argc < 3) {
    std::fputs("usage: transfer_probe OUT URL [options]\n", stderr);
    return 2;
  }
  const std::string out = Utf8(wide[1]);
  const std::string url = Utf8(wide[2]);
  std::optional<std::string> port, proxy;
  std::string method = "POST", body;
  std::optional<long long> abort_after;
  std::optional<std::wstring> stop_when;
  long long grace_ms = 0;
  std::uint64_t call_max = 0;
  int times = 1;
  platform::TransferLimits limits = platform::CurrentTransferLimits();
  for (int i = 3; i < argc; ++i) {
    const std::string arg = Utf8(wide[i]);
    const auto eq = arg.find('=');
    const std::string name = arg.substr(0, eq),
                      value = eq == std::string::npos ? "" : arg.substr(eq + 1);
    if (name == "--port")
      port = value;
    else if (name == "--proxy")
      proxy = value;
    else if (name == "--method")
      method = value;
    else if (name == "--body")
      body = ReadBytes(value).value_or("");
    else if (name == "--connect-ms")
      limits.connect = std::chrono::milliseconds(std::stoll(value));
    else if (name == "--stall-ms")
      limits.stall = std::chrono::milliseconds(std::stoll(value));
    else if (name == "--max-bytes")
      limits.max_answer_bytes = std::stoull(value);
    else if (name == "--low-speed") {
      const auto slash = value.find('/');
      limits.low_speed_bytes = std::stoull(value.substr(0, slash));
      limits.low_speed_window = std::chrono::milliseconds(std::stoll(value.substr(slash + 1)));
    } else if (name == "--abort-after-ms")
      abort_after = std::stoll(value);
    else if (name == "--call-max")
      call_max = std::stoull(value);
    else if (name == "--times")
      times = std::stoi(value);
    else if (name == "--stop-when")
      stop_when = std::wstring(wide[i] + std::string("--stop-when=").size());
    else if (name == "--grace-ms")
      grace_ms = std::stoll(value);
    else {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  platform::SetTransferLimits(limits);
  std::thread aborter;
  if (abort_after) {
    aborter = std::thread([ms = *abort_after] {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      platform::AbortTransfers();
    });
  }
  std::atomic<bool> done{false};
  std::atomic<long long> stopped_at{-1};  // steady clock, in ms
  auto steady_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  std::thread stopper;
  if (stop_when) {
    stopper = std::thread([&, file = *stop_when] {
      while (!done.load()) {
        if (GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES) {
          stopped_at.store(steady_ms());
          platform::AbortTransfersAfterArriving(std::chrono::milliseconds(grace_ms));
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  int status = 3;
  for (int turn = 0; turn < times; ++turn) {
    const auto started = std::chrono::steady_clock::now();
    const auto result = platform::Transfer(url, port, proxy, method, body, call_max);
    const auto& answer = result.body;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count();
    const long long ended_at = steady_ms();
    if (answer && !WriteBytes(out, *answer)) return 4;
    if (!result.partial.empty() && !WriteBytes(out + ".partial", result.partial)) return 4;
    std::printf("%s %zu ms %lld reason %d status %d partial %zu\n", answer ? "answer" : "none",
                answer ? answer->size() : 0, static_cast<long long>(ms),
                static_cast<int>(result.reason), result.http_status, result.partial.size());
    if (stopped_at.load() >= 0)
      std::printf("stopped %lld ms before the end\n", ended_at - stopped_at.load());
    std::fflush(stdout);
    status = answer ? 0 : 3;
  }
  done.store(true);
  if (aborter.joinable()) aborter.join();
  if (stopper.joinable()) stopper.join();
  std::printf("sessions %d\n", platform::winhttp::SessionsOpened());
  return status;
}
