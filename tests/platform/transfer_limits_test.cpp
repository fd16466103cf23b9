// Answers that would never end or hardly move: a body without end, one beyond
// the size limit, and a peer that drips a byte now and then, too seldom for
// the stall limit. Each counts as no answer, in bounded memory.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "platform/transfer.h"
#include "tests/support/hostile_peer.h"
#include "tests/support/sanitizers.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kovalo::testing::HostilePeer;

namespace {

constexpr std::uint64_t kMiB = 1 << 20;

// A sanitizer's shadow memory and its quarantine of freed blocks make
// resident memory no measure of the program's own.
#if defined(KOVALO_TEST_UNDER_ASAN) || defined(KOVALO_TEST_UNDER_TSAN)
constexpr bool kMemoryIsMeasurable = false;
#else
constexpr bool kMemoryIsMeasurable = true;
#endif

// A value of /proc/self/status in kB.
long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
  }
  return -1;
}

// Starts a new peak for VmHWM.
void ResetPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

class TransferLimits : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
      ::unsetenv(name);
  }
  void SetUp() override {
    ASSERT_TRUE(peer_.Running());
    platform::SetTransferLimits({});
  }
  void TearDown() override { platform::SetTransferLimits({}); }

  std::optional<std::string> Get(const std::string& path) {
    return platform::LoadFromURL(peer_.Url(path), std::nullopt, std::nullopt, "POST", "x=1");
  }

  HostilePeer peer_;
};

TEST_F(TransferLimits, AnswerUpToTheSizeLimitArrivesOneByteMoreIsNoAnswer) {
  platform::TransferLimits limits;
  limits.max_answer_bytes = kMiB;
  platform::SetTransferLimits(limits);
  const std::string at_limit = std::to_string(kMiB);
  const std::string beyond = std::to_string(kMiB + 1);
  struct Case {
    std::string path;
    std::optional<std::uint64_t> arrives;  // its size, or nothing
  };
  const Case cases[] = {
      {"/sized?bytes=" + at_limit, kMiB},
      {"/sized?length=0&bytes=" + at_limit, kMiB},
      {"/sized?bytes=" + beyond, std::nullopt},  // refused by its announced length
      {"/sized?length=0&bytes=" + beyond, std::nullopt},
      {"/endless", std::nullopt},
      {"/endless?chunked=1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto answer = Get(c.path);
    ASSERT_EQ(answer.has_value(), c.arrives.has_value());
    if (answer) {
      EXPECT_EQ(answer->size(), *c.arrives);
    }
  }
}

TEST_F(TransferLimits, EndlessAnswerEndsAtTheDefaultLimitInBoundedMemory) {
#if defined(KOVALO_TEST_UNDER_TSAN)
  // Half a gigabyte through ThreadSanitizer's instrumented copies takes
  // minutes and gigabytes of shadow, and one thread shows no race; the
  // scaled-down limits above run here too.
  GTEST_SKIP();
#endif
  const std::uint64_t limit = platform::TransferLimits{}.max_answer_bytes;
  const long rss_before = StatusKb("VmRSS:");
  ResetPeakMemory();
  const auto start = Clock::now();
  const auto answer = Get("/endless");
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  const long peak_growth_mb = (StatusKb("VmHWM:") - rss_before) / 1024;
  std::cout << "[ figures  ] endless answer: no answer after " << took.count()
            << " ms, peak memory " << peak_growth_mb << " MB above the " << rss_before / 1024
            << " MB before\n";
  EXPECT_EQ(answer, std::nullopt);
  // Never more than the limit held, give or take a few blocks.
  if (kMemoryIsMeasurable) {
    EXPECT_LT(peak_growth_mb, static_cast<long>(limit / kMiB) + 32);
  }
  // The peer saw the client go once the limit was passed, long before it
  // would have given up on its own.
  ASSERT_TRUE([&] {
    for (auto end = Clock::now() + 10s; Clock::now() < end; std::this_thread::sleep_for(20ms))
      if (peer_.Ended() == 1) return true;
    return false;
  }());
  EXPECT_GE(*peer_.LastSent(), limit);
  EXPECT_LT(*peer_.LastSent(), limit + 64 * kMiB);
}

TEST_F(TransferLimits, LargeLegalAnswerArrivesWhole) {
  const auto answer = Get("/sized?length=0&bytes=" + std::to_string(100 * kMiB));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->size(), 100 * kMiB);
  EXPECT_EQ(answer->find_first_not_of('y'), std::string::npos);
}

// The limits scaled down, in the proportions of the defaults: the window is
// twice the stall limit.
TEST_F(TransferLimits, TrickleEndsAtTheLowSpeedLimitSteadySlowAnswerArrives) {
  platform::TransferLimits limits;
  limits.stall = 1s;
  limits.low_speed_window = 2s;
  limits.low_speed_bytes = 1024;
  platform::SetTransferLimits(limits);
  struct Case {
    std::string path;
    bool arrives;
  };
  const Case cases[] = {
      // A byte every 400 ms never trips the stall limit.
      {"/drip?piece=1&every_ms=400&bytes=1000", false},
      // A burst, then the trickle: the burst buys no more than one window.
      {"/drip?first=4000&piece=1&every_ms=400&bytes=5000", false},
      // 1,000 bytes a second over two and a half windows: slow, but above
      // the limit.
      {"/drip?piece=100&every_ms=100&bytes=5000", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto start = Clock::now();
    const auto answer = Get(c.path);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    std::cout << "[ figures  ] " << c.path << ": " << (answer ? "answer" : "no answer") << " after "
              << took.count() << " ms\n";
    EXPECT_EQ(answer.has_value(), c.arrives);
    if (c.arrives) {
      EXPECT_EQ(answer->size(), 5000u);
      EXPECT_GT(took, 2 * limits.low_speed_window);
    } else {
      EXPECT_GE(took, limits.low_speed_window);
      EXPECT_LT(took, 3 * limits.low_speed_window + 1s);
    }
  }
}

}  // namespace
