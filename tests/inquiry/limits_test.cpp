// The library's transfer carries the same limits as the agent's: an answer
// without end and one that drips a byte every few seconds both end with
// "Keine Verbindung", and so does an answer beyond 16 MiB, whether its length
// is announced or not. The library has its own copy of the platform, so its
// default limits apply; the drip ends at the call's total limit of 15 s
// (tests/inquiry/total_limit_test.cpp), before the low-speed window.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inquiry/kovalo_inquiry.h"
#include "tests/support/hostile_peer.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(InquiryLimits, EndlessAndDrippingAnswersEndWithNoConnection) {
  // Requests take the two answers in turn.
  kovalo::testing::HostilePeer peer("/endless|/drip?piece=1&every_ms=3000");
  ASSERT_TRUE(peer.Running());
  // Set before any call runs: the calls read it, and the environment is not
  // safe to change beside them.
  ::setenv("KOVALO_SERVICE_URL", peer.BaseUrl().c_str(), 1);
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);

  const auto start = Clock::now();
  std::vector<std::future<std::pair<std::string, Clock::duration>>> calls;
  for (int i = 0; i < 2; ++i) {
    calls.push_back(std::async(std::launch::async, [start] {
      size_t length = 0;
      char* answer = NACHFRAGE("4711", "01.08.2024", "15.08.2024", "limits", &length);
      std::string text = answer == nullptr ? "(null)" : std::string(answer, length);
      kovalo_inquiry_free(answer);
      return std::make_pair(text, Clock::now() - start);
    }));
  }
  // A hung call cannot be cancelled; rather than leave ctest waiting, end
  // the program with a clear word. The limits in the library are far below.
  for (auto& call : calls) {
    if (call.wait_for(std::chrono::minutes(3)) != std::future_status::ready) {
      std::fprintf(stderr, "NACHFRAGE still blocked after three minutes on a hostile service\n");
      std::fflush(stderr);
      std::_Exit(1);
    }
  }
  for (auto& call : calls) {
    auto [text, took] = call.get();
    std::cout << "[ figures  ] NACHFRAGE ended after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
    EXPECT_EQ(text, "Keine Verbindung");
  }
  EXPECT_EQ(peer.Begun(), 2);
}

TEST(InquiryLimits, AnswersBeyondSixteenMebibytesEndWithNoConnection) {
  constexpr std::size_t kCap = std::size_t{16} << 20;
  // Requests take the answers in turn: with and without an announced length.
  const std::string n = std::to_string(kCap), over = std::to_string(kCap + 1);
  kovalo::testing::HostilePeer peer("/sized?bytes=" + n + "|/sized?bytes=" + over +
                                    "|/sized?bytes=" + n + "&length=0|/sized?bytes=" + over +
                                    "&length=0");
  ASSERT_TRUE(peer.Running());
  ::setenv("KOVALO_SERVICE_URL", peer.BaseUrl().c_str(), 1);
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);

  const std::size_t expected[] = {kCap, 0, kCap, 0};  // 0: "Keine Verbindung"
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    size_t length = 0;
    char* answer = NACHFRAGE("4711", "01.08.2024", "15.08.2024", "cap", &length);
    ASSERT_NE(answer, nullptr);
    const std::string text(answer, length);
    kovalo_inquiry_free(answer);
    if (expected[i] == 0)
      EXPECT_EQ(text, "Keine Verbindung");
    else
      EXPECT_TRUE(text == std::string(kCap, 'y')) << "an answer of " << text.size() << " bytes";
  }
}

}  // namespace
