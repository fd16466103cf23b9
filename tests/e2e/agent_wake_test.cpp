// The real agent, waiting out its pause after failed exchanges, hears the
// login manager announce a resume on the system bus (a bus of the test's
// own, where the agent's system bus variable points) and exchanges at the
// next tick instead of about two minutes later.
#include <gtest/gtest.h>

// Where the build has D-Bus (tests/CMakeLists.txt).
#if defined(KOVALO_TEST_SLEEP_SIGNAL)
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "tests/e2e/agent_fixture.h"

namespace kovalo {
namespace {

using namespace std::chrono_literals;

// The pause after a failed attempt: 24 ticks of 5 s before the next one.
constexpr auto kPause = 120s;

class AgentWakeTest : public AgentTest {
 protected:
  void SetUp() override {
    AgentTest::SetUp();
    if (HasFatalFailure()) return;
    const std::string socket = bus_folder_.File("bus");
    address_ = "unix:path=" + socket;
    ASSERT_TRUE(bus_.Start(testing::Command(
        "dbus-daemon", {"--session", "--nofork", "--nopidfile", "--address=" + address_})));
    ASSERT_TRUE(Eventually([&] { return Exists(socket); }, 30s)) << "the private bus";
  }
  void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("login1")); }

  static QCoreApplication& Application() {
    static int argc = 1;
    static char name[] = "agent_wake_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);  // QtDBus needs one
    return app;
  }

  testing::TempFolder bus_folder_{"kovalo-bus"};
  testing::ChildProcess bus_;
  std::string address_;
};

TEST_F(AgentWakeTest, ResumeSignalEndsThePauseWithOneExchangeAtTheNextTick) {
  Application();
  QDBusConnection login =
      QDBusConnection::connectToBus(QString::fromStdString(address_), QStringLiteral("login1"));
  ASSERT_TRUE(login.isConnected());
  ASSERT_TRUE(login.registerService(QStringLiteral("org.freedesktop.login1")));

  Configure("disp_err_c = n\r\n");
  testing::ChildLaunch launch = AgentLaunch("agent");
  launch.env.emplace_back("DBUS_SYSTEM_BUS_ADDRESS", address_);
  testing::ChildProcess agent;
  ASSERT_TRUE(agent.Start(launch));
  ASSERT_TRUE(Eventually([&] { return !service_.Requests("key20").empty(); }, 60s))
      << StartReport(agent);

  // The next download fails, and so does the attempt at once after it: then
  // the agent waits out its pause.
  // An answer for another agent number: a failed exchange, every time.
  const std::string refused = "agent=2&serial=4711";
  ASSERT_TRUE(service_.QueueAnswer("key20", refused));
  ASSERT_TRUE(service_.QueueAnswer("key20", refused));
  ASSERT_TRUE(Eventually([&] { return service_.QueuedAnswers("key20") == 0; }, 60s));
  const auto pause_began = std::chrono::steady_clock::now();
  const std::size_t before = service_.Requests("key20").size();

  // The agent listens once its first tick has run, long before this.
  QDBusMessage resumed = QDBusMessage::createSignal(
      QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
      QStringLiteral("PrepareForSleep"));
  resumed << false;
  ASSERT_TRUE(login.send(resumed));
  ASSERT_TRUE(login.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")));

  ASSERT_TRUE(Eventually([&] { return service_.Requests("key20").size() > before; }, kPause))
      << "no exchange after the resume";
  const auto waited = std::chrono::steady_clock::now() - pause_began;
  EXPECT_LT(waited, kPause - 30s) << "the exchange came with the pause's end, not the resume";
  EXPECT_EQ(service_.Requests("key20").size(), before + 1) << "one exchange, no burst";

  agent.Kill(SIGTERM);
  EXPECT_EQ(agent.Wait(30s), 0);
}

}  // namespace
}  // namespace kovalo
#endif
