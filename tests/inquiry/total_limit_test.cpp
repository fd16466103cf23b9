// NACHFRAGE holds its caller for at most about 15 seconds, whatever the
// service does: one that trickles a byte now and then (which neither the
// stall nor, for a minute, the low-speed limit ends) or one that sends the
// head of an answer and falls silent gets "Keine Verbindung" then; a slow
// answer that is whole within the time still arrives.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "inquiry/kovalo_inquiry.h"
#include "tests/support/hostile_peer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(InquiryTotalLimit, NoCallHoldsItsCallerLongerThanFifteenSeconds) {
  // The three requests take these answers in turn, in whichever order the
  // calls arrive.
  kovalo::testing::HostilePeer peer(
      "/drip?piece=1&every_ms=500&bytes=100000"            // two bytes a second, for ever
      "|/drip?first=10&piece=1&every_ms=25000&bytes=100"   // ten bytes, then 25 s of silence
      "|/drip?first=1&piece=99&every_ms=4000&bytes=100");  // whole after 4 s
  ASSERT_TRUE(peer.Running());
  // Set before any call runs: the calls read it, and the environment is not
  // safe to change beside them.
  ::setenv("KOVALO_SERVICE_URL", peer.BaseUrl().c_str(), 1);
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);

  std::vector<std::future<std::pair<std::string, Clock::duration>>> calls;
  for (int i = 0; i < 3; ++i) {
    calls.push_back(std::async(std::launch::async, [] {
      const auto start = Clock::now();
      size_t length = 0;
      char* answer = NACHFRAGE("4711", "01.08.2027", "15.08.2027", "total", &length);
      std::string text = answer == nullptr ? "(null)" : std::string(answer, length);
      kovalo_inquiry_free(answer);
      return std::make_pair(text, Clock::now() - start);
    }));
  }
  // A hung call cannot be cancelled; rather than leave ctest waiting, end
  // the program with a clear word.
  for (auto& call : calls) {
    if (call.wait_for(2min) != std::future_status::ready) {
      std::fprintf(stderr, "NACHFRAGE still blocked after two minutes\n");
      std::fflush(stderr);
      std::_Exit(1);
    }
  }
  std::vector<std::pair<std::string, Clock::duration>> outcomes;
  for (auto& call : calls) outcomes.push_back(call.get());
  std::sort(outcomes.begin(), outcomes.end());
  for (const auto& [text, took] : outcomes)
    std::cout << "[ figures  ] " << text.substr(0, 16) << " after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";

  EXPECT_EQ(outcomes[0].first, "Keine Verbindung");
  EXPECT_EQ(outcomes[1].first, "Keine Verbindung");
  EXPECT_EQ(outcomes[2].first, std::string(100, 'z'));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // The total limit, not another one, ended it: the stall limit (30 s)
    // and the low-speed window (60 s) are far beyond.
    EXPECT_GE(outcomes[i].second, 14500ms);
    EXPECT_LT(outcomes[i].second, 20s);
  }
  EXPECT_LT(outcomes[2].second, 14s);
  EXPECT_EQ(peer.Begun(), 3);
}

}  // namespace
