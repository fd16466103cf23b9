// The network coming up, as the network manager tells it to Qt's network
// information, makes the next tick exchange at once; the network going away
// does not. A network manager of the test's own answers on a bus of its own,
// where the agent's system bus variable points, from the first tick on.
#include <gtest/gtest.h>

// Where the build has D-Bus (tests/CMakeLists.txt).
#if defined(KOVALO_TEST_SLEEP_SIGNAL)
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QNetworkInformation>
#include <QThread>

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

constexpr char kManagerPath[] = "/org/freedesktop/NetworkManager";
constexpr char kManager[] = "org.freedesktop.NetworkManager";
// The network manager's states.
constexpr unsigned kDisconnected = 20;
constexpr unsigned kLocal = 50;
constexpr unsigned kSite = 60;
constexpr unsigned kGlobal = 70;

// Answers the properties of the manager object: its state, and full
// connectivity. Lives on a thread of its own, so that a blocking call from
// the GUI thread finds it answering.
class FakeManager : public QDBusVirtualObject {
 public:
  explicit FakeManager(unsigned state) : state_(state) {}
  void SetState(unsigned state) {
    std::lock_guard lock(mutex_);
    state_ = state;
  }
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    QVariantMap properties;
    {
      std::lock_guard lock(mutex_);
      properties[QStringLiteral("State")] = QVariant::fromValue(state_);
    }
    if (message.member() == QLatin1String("GetAll")) {
      connection.send(message.createReply(QVariant::fromValue(properties)));
    } else if (message.member() == QLatin1String("Get")) {
      const QString name = message.arguments().value(1).toString();
      connection.send(message.createReply(
          QVariant::fromValue(QDBusVariant(properties.value(name, QVariant::fromValue(0u))))));
    } else {
      connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
    }
    return true;
  }

 private:
  std::mutex mutex_;
  unsigned state_;
};

class NetworkChangeTest : public ::testing::Test {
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
    if (!ready_) return;
    QDBusConnection bus = Manager();
    manager_thread_ = new QThread;
    manager_thread_->start();
    manager_ = new FakeManager(kDisconnected);
    manager_->moveToThread(manager_thread_);
    ready_ = bus.isConnected() &&
             bus.registerVirtualObject(QString::fromLatin1(kManagerPath), manager_) &&
             bus.registerService(QString::fromLatin1(kManager));
  }
  static void TearDownTestSuite() {
    QDBusConnection::disconnectFromBus(QStringLiteral("manager"));
    if (manager_thread_ != nullptr) {
      manager_thread_->quit();
      manager_thread_->wait();
    }
    delete manager_;
    delete manager_thread_;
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
    SetCyclesForTesting({[this] {
                           download_ticks_.push_back(clock_.tick);
                           DOWNLOAD_OK = false;
                         },
                         [] { UPLOAD_OK = true; }});
    ResetWakeUpForTesting();
    Tick();  // the listener finds the manager and reads its state
    Tick();  // the attempt at once after the failure of the first tick
    ASSERT_EQ(RETRY_COUNTER, 24);
    ASSERT_TRUE(QDBusConnection::systemBus().isConnected());
  }
  void TearDown() override {
    SetCyclesForTesting({});
    platform::SetClockForTesting({});
    ResetWakeUpForTesting();
  }

  void Tick() {
    clock_.Tick();
  }

  static bool Exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
  }
  static QDBusConnection Manager() {
    return QDBusConnection::connectToBus(QString::fromStdString(address_),
                                         QStringLiteral("manager"));
  }
  // The manager's state changes; returns once Qt's network information has
  // told its listeners (the agent's first, as it connected first).
  static void ChangeState(unsigned state, QNetworkInformation::Reachability reachability) {
    QNetworkInformation* info = QNetworkInformation::instance();
    ASSERT_NE(info, nullptr) << "the agent's listener did not load the network manager's backend";
    bool told = false;
    QMetaObject::Connection heard = QObject::connect(
        info, &QNetworkInformation::reachabilityChanged, info,
        [&](QNetworkInformation::Reachability now) { told = told || now == reachability; });
    manager_->SetState(state);
    QDBusMessage changed = QDBusMessage::createSignal(
        QString::fromLatin1(kManagerPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    QVariantMap properties;
    properties[QStringLiteral("State")] = QVariant::fromValue(state);
    changed << QString::fromLatin1(kManager) << properties << QStringList();
    EXPECT_TRUE(Manager().send(changed));
    EXPECT_TRUE(testing::PumpUntil([&] { return told; }, 30s)) << "state " << state;
    QObject::disconnect(heard);
  }

  static testing::TempFolder* folder_;
  static testing::ChildProcess* daemon_;
  static QThread* manager_thread_;
  static FakeManager* manager_;
  static std::string address_;
  static bool ready_;

  testing::TickClock clock_;
  std::vector<int> download_ticks_;
};

testing::TempFolder* NetworkChangeTest::folder_ = nullptr;
testing::ChildProcess* NetworkChangeTest::daemon_ = nullptr;
QThread* NetworkChangeTest::manager_thread_ = nullptr;
FakeManager* NetworkChangeTest::manager_ = nullptr;
std::string NetworkChangeTest::address_;
bool NetworkChangeTest::ready_ = false;

TEST_F(NetworkChangeTest, OnlyANetworkComingUpGivesAnAttempt) {
  using R = QNetworkInformation::Reachability;
  struct Case {
    unsigned state;
    R reachability;
    bool wakes;
  };
  // From disconnected: up to the local network, then the whole internet,
  // part of it away, all of it away, and straight back to the internet.
  for (const Case& c :
       {Case{kLocal, R::Local, true}, Case{kGlobal, R::Online, true}, Case{kSite, R::Site, false},
        Case{kDisconnected, R::Disconnected, false}, Case{kGlobal, R::Online, true}}) {
    ResetWakeUpForTesting();
    RETRY_COUNTER = 10;
    const std::size_t before = download_ticks_.size();
    ChangeState(c.state, c.reachability);
    Tick();
    EXPECT_EQ(download_ticks_.size() - before, c.wakes ? 1u : 0u) << "state " << c.state;
  }
}

}  // namespace
}  // namespace kovalo
#endif
