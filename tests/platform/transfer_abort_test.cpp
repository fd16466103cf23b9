// AbortTransfers() is sticky for the whole process, so it has a test program
// of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <thread>

#include "platform/transfer.h"
#include "tests/platform/local_fixtures.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

TEST(AbortTransfers, EndsATransferInFlightAndEveryLaterOne) {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
  platform_test::PhpServer server;
  ASSERT_TRUE(server.ready());
  ASSERT_EQ(
      platform::LoadFromURL(server.Url("/echo.php"), std::nullopt, std::nullopt, "POST", "up"),
      "up");

  auto in_flight = std::async(std::launch::async, [&] {
    auto answer = platform::LoadFromURL(server.Url("/slow.php?ms=10000"), std::nullopt,
                                        std::nullopt, "POST", "x");
    return std::make_pair(answer, Clock::now());
  });
  std::this_thread::sleep_for(500ms);  // well inside the transfer
  ASSERT_EQ(in_flight.wait_for(0s), std::future_status::timeout);
  const auto aborted_at = Clock::now();
  platform::AbortTransfers();
  ASSERT_EQ(in_flight.wait_for(5s), std::future_status::ready);
  auto [answer, ended_at] = in_flight.get();
  auto latency = std::chrono::duration_cast<std::chrono::microseconds>(ended_at - aborted_at);
  std::cout << "[ figures  ] transfer in flight ended " << latency.count()
            << " us after AbortTransfers()\n";
  EXPECT_EQ(answer, std::nullopt);
  EXPECT_LT(latency, 1000ms);

  const auto start = Clock::now();
  EXPECT_EQ(platform::LoadFromURL(server.Url("/echo.php"), std::nullopt, std::nullopt, "POST", "x"),
            std::nullopt);
  auto later = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  std::cout << "[ figures  ] a later transfer failed after " << later.count() << " us\n";
  EXPECT_LT(later, 100ms);
}

}  // namespace
