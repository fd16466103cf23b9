// The square's state as a screen reader gets it: read through the
// accessibility bus (AT-SPI) on a real X server while the square's colour
// changes. The square is shown by this same test program started again as a
// child, inside a private session bus with its own accessibility bus.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>

#include "agent/app/main_window.h"
#include "agent/exchange/status_colour.h"
#include "platform/clock.h"
#include "platform/gui/dialog.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/toolkit.h"
#include "tests/support/xvfb.h"

namespace {

using kovalo::testing::ReadBytes;

constexpr const char* kStepsVariable = "KOVALO_ATSPI_STEPS";
// The system's own Python, which the distribution's AT-SPI bindings belong
// to (an interpreter of the user's own earlier in PATH has none).
constexpr const char* kPython = "/usr/bin/python3";
// The colours the square goes through, one per step: the exchange starts,
// brings no answer, and the next one succeeds.
constexpr std::array kColours = {kovalo::kColourInFlight, kovalo::kColourNoAnswer,
                                 kovalo::kColourHealthy};
const platform::LocalDateTime kNow{2026, 12, 17, 9, 5, 7};

// The child's part: the agent's square, its colour changed at each step the
// reader asks for, until it is ended.
TEST(StatusAtspiScene, Show) {
  const char* steps = std::getenv(kStepsVariable);
  if (steps == nullptr) GTEST_SKIP() << "runs only as the child of StatusForScreenReaders";
  platform::SetClockForTesting([] { return kNow; });
  kovalo::testing::StartToolkit();
  auto square = kovalo::CreateMainWindow();
  kovalo::MainDrawingArea area(square.get());
  for (std::size_t step = 1; step <= kColours.size(); ++step) {
    kovalo::testing::PumpUntil([&] { return ReadBytes(steps) == std::to_string(step); },
                               std::chrono::seconds(60));
    area.setColorBG(kColours[step - 1]);
  }
  kovalo::testing::PumpUntil([] { return false; }, std::chrono::seconds(60));
}

bool Succeeds(const std::string& program, const std::vector<std::string>& args) {
  kovalo::testing::ChildProcess probe;
  if (!probe.Start(kovalo::testing::Command(program, args))) return false;
  const auto status = probe.Wait(std::chrono::seconds(30));
  return status && *status == 0;
}

std::pair<std::string, std::string> Expected(const std::string& tooltip) {
  const auto line_end = tooltip.find('\n');
  if (line_end == std::string::npos) return {tooltip, tooltip};
  return {tooltip.substr(0, line_end), tooltip.substr(line_end + 1)};
}

// Latin-1 (the ANSI texts' letters) to UTF-8, as the bus carries them.
std::string Utf8(const std::string& ansi) {
  return QString::fromLatin1(ansi.data(), static_cast<qsizetype>(ansi.size())).toStdString();
}

TEST(StatusForScreenReaders, NameAndDescriptionFollowTheColour) {
  if (std::getenv(kStepsVariable) != nullptr) GTEST_SKIP() << "child run";
  if (::access("/usr/libexec/at-spi-bus-launcher", X_OK) != 0 ||
      !Succeeds("dbus-run-session", {"--", "true"}) ||
      !Succeeds(kPython, {"-c",
                          "import gi; gi.require_version('Atspi', '2.0'); "
                          "from gi.repository import Atspi"})) {
    GTEST_SKIP() << "no accessibility bus to read from here: needs at-spi2-core, dbus and "
                    "python3-pyatspi (scripts/install-deps installs them)";
  }
  kovalo::testing::Xvfb server;
  ASSERT_TRUE(server.Running());
  kovalo::testing::TempFolder folder;
  const std::string steps = folder.File("steps");
  const std::string out = folder.File("out.json");
  char self[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);

  // What the square's tooltip says at each step, as the agent words it.
  std::vector<std::pair<std::string, std::string>> expected = {
      Expected(kovalo::StatusToolTip(kovalo::kColourHealthy, ""))};
  std::string last_exchange, last_success;
  for (const int colour : kColours) {
    if (colour != kovalo::kColourInFlight) last_exchange = platform::TimeText(kNow);
    if (colour == kovalo::kColourHealthy) {
      last_success = platform::DateText(kNow).substr(0, 6) + " " + last_exchange.substr(0, 5);
    }
    expected.push_back(Expected(kovalo::StatusToolTip(colour, last_exchange, "", last_success)));
  }
  QJsonArray wanted;
  for (const auto& [name, description] : expected) {
    wanted.append(
        QJsonArray{QString::fromStdString(Utf8(name)), QString::fromStdString(Utf8(description))});
  }
  const std::string expected_file = folder.File("expected.json");
  ASSERT_TRUE(
      kovalo::testing::WriteBytes(expected_file, QJsonDocument(wanted).toJson().toStdString()));

  kovalo::testing::ChildLaunch launch;
  launch.program = "dbus-run-session";
  launch.args = {"--",
                 kPython,
                 KOVALO_SOURCE_DIR "/tests/ui/status_atspi_reader.py",
                 steps,
                 out,
                 expected_file,
                 self,
                 "--gtest_filter=StatusAtspiScene.Show"};
  launch.env = {{"DISPLAY", server.Display()},
                {"QT_QPA_PLATFORM", "xcb"},
                // As a desktop with a screen reader running would have it.
                {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
                {kStepsVariable, steps}};
  launch.unset_env = {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"};
  launch.stderr_path = folder.File("reader.err");
  kovalo::testing::ChildProcess reader;
  ASSERT_TRUE(reader.Start(launch));
  const auto status = reader.Wait(std::chrono::seconds(120));
  ASSERT_TRUE(status.has_value()) << "the reader did not finish";
  const QJsonObject result =
      QJsonDocument::fromJson(QByteArray::fromStdString(ReadBytes(out))).object();
  ASSERT_FALSE(result.isEmpty()) << ReadBytes(folder.File("reader.err"));
  ASSERT_EQ(result["error"].toString().toStdString(), "") << ReadBytes(folder.File("reader.err"));

  // The reader stops at the first step whose state did not come.
  const QJsonArray states = result["states"].toArray();
  EXPECT_EQ(states.size(), static_cast<qsizetype>(expected.size()));
  for (std::size_t i = 0; i < expected.size() && i < static_cast<std::size_t>(states.size()); ++i) {
    SCOPED_TRACE(i);
    const QJsonArray state = states[static_cast<qsizetype>(i)].toArray();
    EXPECT_EQ(state[0].toString().toStdString(), Utf8(expected[i].first));
    EXPECT_EQ(state[1].toString().toStdString(), Utf8(expected[i].second));
  }
  // Told, not only there to be asked: a screen reader announces a change it
  // hears of.
  EXPECT_GE(result["events"]["name"].toInt(), static_cast<int>(kColours.size()));
  EXPECT_GE(result["events"]["description"].toInt(), 1);
}

}  // namespace
