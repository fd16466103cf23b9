// The login manager's resume signal makes the next tick exchange at once. A
// bus of the test's own stands in for the system bus: the agent looks for the
// login manager where the system bus variable points, read when its listener
// first connects (at the first tick), so the bus is up before any tick.
#include <gtest/gtest.h>

// Where the build has D-Bus (tests/CMakeLists.txt).
#if defined(KOVALO_TEST_SLEEP_SIGNAL)
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "agent/app/tick.h"
#include "agent/app/wake_up.h"
#include "agent/state/state.h"
#include "platform/clock.h"
#include "platform/wake_notices.h"
#include "tests/app/tick_clock.h"
#include "tests/support/child_process.h"
#include "tests/support/sanitizers.h"
#include "tests/support/temp_folder.h"
#include "tests/support/toolkit.h"

namespace kovalo {
namespace {

using namespace std::chrono_literals;

class SleepSignalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
#if defined(KOVALO_TEST_UNDER_TSAN)
    return;  // see SetUp
#endif
    testing::StartToolkit();
    folder_ = new testing::TempFolder("kovalo-bus");
    const std::string socket = folder_->File("bus");
    address_ = "unix:path=" + socket;
    daemon_ = new testing::ChildProcess;
    const bool started = daemon_->Start(testing::Command(
        "dbus-daemon", {"--session", "--nofork", "--nopidfile", "--address=" + address_}));
    testing::PumpUntil([&] { return !started || !daemon_->Running() || Exists(socket); }, 30s);
    ready_ = started && daemon_->Running() && Exists(socket);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete daemon_;
    delete folder_;
  }

  void SetUp() override {
#if defined(KOVALO_TEST_UNDER_TSAN)
    GTEST_SKIP() << "Qt's D-Bus thread runs through libdbus and GLib, which are not built with "
                    "ThreadSanitizer: their own locking shows as races";
#endif
    if (!ready_) GTEST_SKIP() << "no private bus: dbus-daemon did not start";
    ResetAgentState();
    AKN_ERRORS = Assoc::New();
    platform::SetClockForTesting([this] { return clock_.now; });
    platform::SetSleptClockForTesting([this] { return slept_; });
    SetCyclesForTesting({[this] {
                           download_ticks_.push_back(clock_.tick);
                           DOWNLOAD_OK = false;
                         },
                         [] { UPLOAD_OK = true; }});
    ResetWakeUpForTesting();
    Tick();  // the listener connects and asks the bus for the signal
    ASSERT_TRUE(QDBusConnection::systemBus().isConnected());
    RoundTrip(QDBusConnection::systemBus());
  }
  void TearDown() override {
    SetCyclesForTesting({});
    platform::SetSleptClockForTesting({});
    platform::SetClockForTesting({});
    ResetWakeUpForTesting();
  }

  void Tick() {
    clock_.Tick();
  }

  static bool Exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
  }

  // A call the bus answers: whatever `bus` sent or was sent before it has
  // been handled.
  static void RoundTrip(QDBusConnection bus) {
    ASSERT_TRUE(bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")));
  }

  static QDBusConnection Peer(const char* name) {
    return QDBusConnection::connectToBus(QString::fromStdString(address_),
                                         QString::fromLatin1(name));
  }

  // `from` sends PrepareForSleep(sleeping); returns once the agent's side has
  // received it and handed it to the listener on this (the GUI) thread.
  static void Send(QDBusConnection from, bool sleeping) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("PrepareForSleep"));
    signal << sleeping;
    ASSERT_TRUE(from.send(signal));
    RoundTrip(from);
    RoundTrip(QDBusConnection::systemBus());
    QCoreApplication::processEvents();
  }

  static testing::TempFolder* folder_;
  static testing::ChildProcess* daemon_;
  static std::string address_;
  static bool ready_;

  testing::TickClock clock_;
  std::chrono::milliseconds slept_{0};
  std::vector<int> download_ticks_;
};

testing::TempFolder* SleepSignalTest::folder_ = nullptr;
testing::ChildProcess* SleepSignalTest::daemon_ = nullptr;
std::string SleepSignalTest::address_;
bool SleepSignalTest::ready_ = false;

TEST_F(SleepSignalTest, OnlyTheLoginManagersResumeSignalGivesOneAttempt) {
  QDBusConnection stranger = Peer("stranger");
  QDBusConnection login = Peer("login1");
  ASSERT_TRUE(stranger.isConnected());
  ASSERT_TRUE(login.isConnected());
  ASSERT_TRUE(login.registerService(QStringLiteral("org.freedesktop.login1")));
  Tick();  // the attempt at once after the failure of the first tick
  ASSERT_EQ(RETRY_COUNTER, 24);

  struct Case {
    const char* what;
    QDBusConnection* from;
    bool sleeping;
    bool wakes;
  };
  const Case cases[] = {{"going to sleep", &login, true, false},
                        {"the same signal from another program", &stranger, false, false},
                        {"resumed", &login, false, true}};
  for (const Case& c : cases) {
    ResetWakeUpForTesting();
    RETRY_COUNTER = 10;
    const std::size_t before = download_ticks_.size();
    Send(*c.from, c.sleeping);
    Tick();
    EXPECT_EQ(download_ticks_.size() - before, c.wakes ? 1u : 0u) << c.what;
  }

  // A real resume brings the signal and the clocks' jump together: one
  // attempt at the next tick, then the usual pause of 24 ticks.
  ResetWakeUpForTesting();
  RETRY_COUNTER = 10;
  const int before = clock_.tick;
  Send(login, false);
  slept_ += 1h;
  for (int i = 0; i < 26; ++i) Tick();
  std::vector<int> attempts;
  for (int t : download_ticks_) {
    if (t > before) attempts.push_back(t);
  }
  EXPECT_EQ(attempts, (std::vector<int>{before + 1, before + 26}));

  QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
  QDBusConnection::disconnectFromBus(QStringLiteral("login1"));
}

}  // namespace
}  // namespace kovalo
#endif
