// What arrives of an answer is never lost without a word: an answer that
// breaks off hands over what came, and the stop at the end of the run lets
// an arriving answer finish. The stop is sticky for the whole process, so
// this is a test program of its own, its stop last.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "platform/transfer.h"
#include "tests/platform/local_fixtures.h"
#include "tests/support/hostile_peer.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

void NoProxy() {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
}

TEST(TransferStop, AnAnswerThatBreaksOffHandsOverWhatCame) {
  NoProxy();
  kovalo::testing::HostilePeer peer;
  ASSERT_TRUE(peer.Running());
  // The whole body of 300 bytes, then the connection ends although 500
  // were announced.
  const platform::TransferResult cut = platform::Transfer(peer.Url("/sized?bytes=300&announce=500"),
                                                          std::nullopt, std::nullopt, "POST", "x");
  EXPECT_EQ(cut.body, std::nullopt) << "never taken for an answer";
  EXPECT_EQ(cut.partial, std::string(300, 'y'));

  const platform::TransferResult whole =
      platform::Transfer(peer.Url("/sized?bytes=300"), std::nullopt, std::nullopt, "POST", "x");
  EXPECT_EQ(whole.body, std::string(300, 'y'));
  EXPECT_EQ(whole.partial, "");
}

TEST(TransferStop, AtTheEndAnArrivingAnswerMayFinishAndNothingElseWaits) {
  NoProxy();
  platform_test::PhpServer server;
  ASSERT_TRUE(server.ready());
  kovalo::testing::HostilePeer peer;
  ASSERT_TRUE(peer.Running());
  auto start = [](const std::string& url) {
    return std::async(std::launch::async, [url] {
      auto result = platform::Transfer(url, std::nullopt, std::nullopt, "POST", "x");
      return std::make_pair(result, Clock::now());
    });
  };
  // Arriving and done within the grace; arriving and not done by its end;
  // a service still thinking, no byte of its answer yet.
  auto finishing = start(peer.Url("/drip?bytes=40&piece=10&every_ms=500"));
  auto endless = start(peer.Url("/drip?bytes=1000&piece=1&every_ms=400"));
  auto thinking = start(server.Url("/slow.php?ms=20000"));
  // Both drips have sent twice: their first bytes are here.
  for (auto end = Clock::now() + 30s; Clock::now() < end && peer.DrippedSoFar() < 20;)
    std::this_thread::sleep_for(20ms);
  ASSERT_GE(peer.DrippedSoFar(), 20u);
  const auto stopped_at = Clock::now();
  platform::AbortTransfersAfterArriving(5s);

  ASSERT_EQ(thinking.wait_for(5s), std::future_status::ready);
  auto [thought, thought_end] = thinking.get();
  EXPECT_EQ(thought.reason, platform::NoAnswer::kAborted);
  EXPECT_LT(thought_end - stopped_at, 1500ms) << "no answer on its way: ends at once";

  ASSERT_EQ(finishing.wait_for(30s), std::future_status::ready);
  auto [finished, finished_end] = finishing.get();
  EXPECT_EQ(finished.body, std::string(40, 'z')) << "the arriving answer finished";

  ASSERT_EQ(endless.wait_for(30s), std::future_status::ready);
  auto [cut, cut_end] = endless.get();
  EXPECT_EQ(cut.reason, platform::NoAnswer::kAborted);
  EXPECT_GE(cut_end - stopped_at, 4500ms) << "it had its grace";
  EXPECT_LT(cut_end - stopped_at, 8s) << "and no more";
  EXPECT_FALSE(cut.partial.empty()) << "what came is handed over";
  EXPECT_EQ(cut.partial.find_first_not_of('z'), std::string::npos);

  const auto later =
      platform::Transfer(server.Url("/echo.php"), std::nullopt, std::nullopt, "POST", "x");
  EXPECT_EQ(later.reason, platform::NoAnswer::kAborted) << "nothing begins after the stop";
}

}  // namespace
