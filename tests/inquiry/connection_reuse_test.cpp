// The library keeps its connection between calls: a program asking about
// many objects in a loop costs the service one connection, and a host that
// unloads the library while a thread of its own still holds that
// connection does not pull the code from under it.
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "inquiry/kovalo_inquiry.h"
#include "tests/support/child_process.h"
#include "tests/support/free_port.h"
#include "tests/support/sanitizers.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using kovalo::testing::ChildLaunch;
using kovalo::testing::ChildProcess;
using kovalo::testing::ReadBytes;
using kovalo::testing::TempFolder;

int CountLines(const std::string& text, const std::string& prefix) {
  std::istringstream lines(text);
  int count = 0;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(prefix, 0) == 0) ++count;
  return count;
}

// tests/platform/fixtures/keepalive_server.py over plain HTTP, as the
// library's endpoint speaks it.
class KeepAliveService {
 public:
  KeepAliveService() : port_(kovalo::testing::FreeLoopbackPort()) {
    ChildLaunch launch;
    launch.program = "python3";
    launch.args = {std::string(KOVALO_SOURCE_DIR) + "/tests/platform/fixtures/keepalive_server.py",
                   std::to_string(port_), "-", "-"};
    launch.stdout_path = folder_.File("log");
    if (!server_.Start(launch)) return;
    for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(20ms))
      if (CountLines(Log(), "listening") == 1) {
        ready_ = true;
        break;
      }
  }
  bool ready() const { return ready_; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string Log() const { return ReadBytes(folder_.File("log")); }

 private:
  TempFolder folder_{"kovalo-keepalive"};
  int port_;
  ChildProcess server_;
  bool ready_ = false;
};

TEST(InquiryConnection, CallsInALoopShareOneConnection) {
  KeepAliveService service;
  ASSERT_TRUE(service.ready()) << service.Log();
  ::setenv("KOVALO_SERVICE_URL", service.BaseUrl().c_str(), 1);
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
  std::thread([] {
    for (int i = 0; i < 20; ++i) {
      const std::string obj = std::to_string(4711 + i);
      size_t length = 0;
      char* answer = NACHFRAGE(obj.c_str(), "01.08.2027", "15.08.2027", "loop", &length);
      ASSERT_NE(answer, nullptr);
      EXPECT_EQ(std::string(answer, length),
                "keep:obj=" + obj + "&von=01.08.2027&bis=15.08.2027&vorgang=loop");
      kovalo_inquiry_free(answer);
    }
  }).join();
  const std::string log = service.Log();
  EXPECT_EQ(CountLines(log, "request "), 20) << log;
  EXPECT_EQ(CountLines(log, "connect "), 1) << log;
}

TEST(InquiryConnection, AnUnloadedLibraryStaysWhileAThreadHoldsItsConnection) {
#if defined(KOVALO_TEST_UNDER_ASAN) || defined(KOVALO_TEST_UNDER_TSAN)
  GTEST_SKIP() << "Python cannot load a library built with a sanitizer's run time";
#endif
  KeepAliveService service;
  ASSERT_TRUE(service.ready()) << service.Log();
  TempFolder folder("kovalo-unload");
  ChildLaunch launch;
  launch.program = "python3";
  launch.args = {std::string(KOVALO_SOURCE_DIR) + "/tests/inquiry/unload_caller.py",
                 std::string(KOVALO_BINARY_DIR) + "/inquiry/libKOVALO.so"};
  launch.env = {{"KOVALO_SERVICE_URL", service.BaseUrl()}};
  launch.stdout_path = folder.File("out");
  launch.stderr_path = folder.File("err");
  ChildProcess caller;
  ASSERT_TRUE(caller.Start(launch));
  const auto status = caller.Wait(60s);
  const std::string out = ReadBytes(folder.File("out"));
  EXPECT_EQ(status, 0) << out << ReadBytes(folder.File("err"));
  EXPECT_EQ(out, "answer\nmapped after unload\nmapped after the thread ended\nsecond answer\n");
}

}  // namespace
