// The settings window as a screen reader gets it: every field called by its
// label, every button and check box by its caption, read through the
// accessibility bus (AT-SPI) on a real X server from the window shown by this
// same test program started again as a child.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "agent/foundation/assoc.h"
#include "agent/state/state.h"
#include "agent/ui/config_window.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/toolkit.h"
#include "tests/support/xvfb.h"

namespace {

using kovalo::testing::ReadBytes;

// Only its presence counts here: it lets the scene run in the child and makes the reading test
// skip there.
constexpr const char* kSceneVariable = "KOVALO_SETTINGS_ATSPI";
constexpr const char* kPython = "/usr/bin/python3";  // the one with the distribution's bindings

TEST(SettingsAtspiScene, Show) {
  if (std::getenv(kSceneVariable) == nullptr) {
    GTEST_SKIP() << "runs only as the child of SettingsForScreenReaders";
  }
  kovalo::testing::StartToolkit();
  kovalo::testing::TempFolder data;
  kovalo::FILEPATH = data.Path() + "/";
  kovalo::aConf = kovalo::Assoc::New();
  kovalo::aConf->s("uploadfile", std::string("/srv/frei.txt"));
  kovalo::Konfigfenster(nullptr);  // until the reader ends this process
}

// A program that cannot be started, one still running after 30 seconds and one with a nonzero exit
// code all count as no.
bool Succeeds(const std::string& program, const std::vector<std::string>& args) {
  kovalo::testing::ChildProcess probe;
  if (!probe.Start(kovalo::testing::Command(program, args))) return false;
  const auto status = probe.Wait(std::chrono::seconds(30));
  return status && *status == 0;
}

// The processes are nested: dbus-run-session starts a bus and runs the Python reader on it, which
// is handed this program's path and the scene's filter. The findings come back as JSON in a file,
// each control a pair of role and name.
TEST(SettingsForScreenReaders, EveryFieldByItsLabel) {
  if (std::getenv(kSceneVariable) != nullptr) GTEST_SKIP() << "child run";
  // Goes from the cheapest probe to the dearest and stops at the first that fails. Running `true`
  // shows that a session bus can be started at all.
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
  const std::string out = folder.File("out.json");
  char self[4096] = {};
  // The link is resolved here because in the reader /proc/self/exe would mean Python. readlink
  // adds no terminator, so one byte of the zeroed buffer is kept back for it.
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);

  kovalo::testing::ChildLaunch launch;
  launch.program = "dbus-run-session";
  launch.args = {"--",
                 kPython,
                 KOVALO_SOURCE_DIR "/tests/ui/settings_atspi_reader.py",
                 out,
                 "Kovalo Agent",
                 self,
                 "--gtest_filter=SettingsAtspiScene.Show"};
  // The scene inherits these through the reader. The accessibility setting makes Qt offer its
  // controls on the bus even when no screen reader is announced.
  launch.env = {{"DISPLAY", server.Display()},
                {"QT_QPA_PLATFORM", "xcb"},
                {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
                {kSceneVariable, "1"}};
  // Inherited addresses could lead to the bus of the surrounding desktop instead of the one
  // started for this test.
  launch.unset_env = {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"};
  launch.stderr_path = folder.File("reader.err");
  kovalo::testing::ChildProcess reader;
  ASSERT_TRUE(reader.Start(launch));
  const auto status = reader.Wait(std::chrono::seconds(120));
  ASSERT_TRUE(status.has_value()) << "the reader did not finish";
  // Text that is not JSON gives an empty object, so the next check catches it and shows the
  // reader's error output.
  const QJsonObject result =
      QJsonDocument::fromJson(QByteArray::fromStdString(ReadBytes(out))).object();
  ASSERT_FALSE(result.isEmpty()) << ReadBytes(folder.File("reader.err"));
  ASSERT_EQ(result["error"].toString().toStdString(), "") << ReadBytes(folder.File("reader.err"));

  // A role containing "text" makes a control a field; the rest, buttons and check boxes among
  // them, go to the others.
  std::vector<std::string> fields, others;
  for (const auto& entry : result["controls"].toArray()) {
    const QJsonArray control = entry.toArray();
    const std::string role = control[0].toString().toStdString();
    const std::string name = control[1].toString().toStdString();
    (role.find("text") != std::string::npos ? fields : others).push_back(name);
  }
  const std::vector<std::string> labels = {"Lizenzschluessel", "Upload Belegungen",
                                           "Upload Objektinfo", "Download Ordner", "Agent Nummer"};
  // Compares the whole list, so a missing, additional, unnamed or reordered field fails.
  EXPECT_EQ(fields, labels);
  // These captions only have to occur, in whatever order; controls not listed here are covered by
  // the check for empty names below.
  for (const char* caption :
       {"Fehler wiederholt anzeigen", "Info anzeigen", "Speichern", "Hilfe", "Dienst beenden",
        "Download Ordner w\xC3\xA4hlen", "Datei f\xC3\xBCr Upload Belegungen w\xC3\xA4hlen"}) {
    EXPECT_NE(std::find(others.begin(), others.end(), caption), others.end()) << caption;
  }
  for (const std::string& name : others) EXPECT_FALSE(name.empty());
}

}  // namespace
