// A named pipe whose name comes from the data folder, so that each user's
// agent (each data folder) has its own. Only the creator's account may write
// to a pipe by its default security, so only the same user's processes can
// ask; remote clients are refused.
#include <windows.h>

#include <cstdint>
#include <thread>
#include <utility>

#include "platform/request_channel.h"

namespace platform {
namespace {

constexpr DWORD kLongestRequest = 64;

std::wstring PipeName(const std::string& data_folder) {
  // FNV-1a over the folder, letters folded: Windows names are caseless.
  std::uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : data_folder) {
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (c == '/') c = '\\';
    hash = (hash ^ c) * 1099511628211ull;
  }
  wchar_t digits[17];
  for (int i = 15; i >= 0; --i) {
    digits[i] = L"0123456789abcdef"[hash & 15];
    hash >>= 4;
  }
  digits[16] = 0;
  return std::wstring(L"\\\\.\\pipe\\kovalo_agent-") + digits;
}

HANDLE NewInstance(const std::wstring& name, bool first) {
  return CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_DUPLEX | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 16,
      kLongestRequest, 0, nullptr);
}

void Serve(HANDLE pipe, std::function<void(const std::string&)> on_request) {
  for (;;) {
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
      DisconnectNamedPipe(pipe);
      continue;
    }
    std::string request;
    char buffer[kLongestRequest];
    while (request.size() < kLongestRequest && request.find('\n') == std::string::npos) {
      DWORD read = 0;
      if (!ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) || read == 0) break;
      request.append(buffer, read);
    }
    const std::size_t end = request.find('\n');
    if (end != std::string::npos) {
      request.resize(end);
      DWORD written = 0;
      WriteFile(pipe, "+", 1, &written, nullptr);
      FlushFileBuffers(pipe);
    }
    DisconnectNamedPipe(pipe);
    if (end != std::string::npos) on_request(request);
  }
}

}  // namespace

bool ListenForRequests(const std::string& data_folder,
                       std::function<void(const std::string&)> on_request) {
  const std::wstring name = PipeName(data_folder);
  HANDLE pipe = NewInstance(name, true);
  if (pipe == INVALID_HANDLE_VALUE) return false;
  // The pipe lives as long as the process.
  std::thread(Serve, pipe, std::move(on_request)).detach();
  return true;
}

bool SendRequest(const std::string& data_folder, const std::string& request) {
  const std::wstring name = PipeName(data_folder);
  HANDLE pipe = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 3 && pipe == INVALID_HANDLE_VALUE; ++attempt) {
    pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
      if (GetLastError() != ERROR_PIPE_BUSY) return false;
      WaitNamedPipeW(name.c_str(), 2000);
    }
  }
  if (pipe == INVALID_HANDLE_VALUE) return false;
  // The user started this process; the agent may then take the foreground.
  ULONG server = 0;
  if (GetNamedPipeServerProcessId(pipe, &server)) AllowSetForegroundWindow(server);
  const std::string line = request + "\n";
  DWORD written = 0;
  bool ok = WriteFile(pipe, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
            written == line.size();
  char answer = 0;
  DWORD read = 0;
  ok = ok && ReadFile(pipe, &answer, 1, &read, nullptr) && read == 1 && answer == '+';
  CloseHandle(pipe);
  return ok;
}

}  // namespace platform
