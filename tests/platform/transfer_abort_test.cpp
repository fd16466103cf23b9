// AbortTransfers() is sticky for the whole process, so it has a test program
// of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <thread>
#include <vector>

#include "platform/transfer.h"
#include "tests/platform/local_fixtures.h"
#include "tests/support/hostile_peer.h"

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

  // A service that thinks, an answer without end and one that drips.
  kovalo::testing::HostilePeer peer;
  ASSERT_TRUE(peer.Running());
  const std::string urls[] = {server.Url("/slow.php?ms=10000"), peer.Url("/endless?rate=20000000"),
                              peer.Url("/drip?piece=1&every_ms=2000")};
  std::vector<std::future<std::pair<platform::TransferResult, Clock::time_point>>> in_flight;
  for (const std::string& url : urls) {
    in_flight.push_back(std::async(std::launch::async, [url] {
      auto result = platform::Transfer(url, std::nullopt, std::nullopt, "POST", "x");
      return std::make_pair(result, Clock::now());
    }));
  }
  // Well inside every transfer.
  for (auto end = Clock::now() + 10s; Clock::now() < end && peer.Begun() < 2;)
    std::this_thread::sleep_for(20ms);
  std::this_thread::sleep_for(500ms);
  for (auto& transfer : in_flight) ASSERT_EQ(transfer.wait_for(0s), std::future_status::timeout);
  const auto aborted_at = Clock::now();
  platform::AbortTransfers();
  for (std::size_t i = 0; i < in_flight.size(); ++i) {
    ASSERT_EQ(in_flight[i].wait_for(5s), std::future_status::ready) << urls[i];
    auto [result, ended_at] = in_flight[i].get();
    auto latency = std::chrono::duration_cast<std::chrono::microseconds>(ended_at - aborted_at);
    std::cout << "[ figures  ] " << urls[i] << " ended " << latency.count()
              << " us after AbortTransfers()\n";
    EXPECT_EQ(result.body, std::nullopt) << urls[i];
    EXPECT_EQ(result.reason, platform::NoAnswer::kAborted) << urls[i];
    EXPECT_LT(latency, 1000ms) << urls[i];
  }

  const auto start = Clock::now();
  const auto result =
      platform::Transfer(server.Url("/echo.php"), std::nullopt, std::nullopt, "POST", "x");
  EXPECT_EQ(result.body, std::nullopt);
  EXPECT_EQ(result.reason, platform::NoAnswer::kAborted);
  auto later = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  std::cout << "[ figures  ] a later transfer failed after " << later.count() << " us\n";
  EXPECT_LT(later, 100ms);
}

}  // namespace
