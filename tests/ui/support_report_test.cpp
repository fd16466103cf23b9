// The support report: the real program's --support-report against the
// reference service with a data folder full of the key, and the log
// viewer's button.
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <filesystem>

#include "agent/ui/log_viewer.h"
#include "agent/ui/support_report.h"
#include "platform/codepage.h"
#include "tests/support/binaries.h"
#include "tests/support/free_port.h"
#include "tests/support/reference_service.h"
#include "tests/ui/ui_fixture.h"

namespace {

using kovalo::testing::ReadBytes;
using kovalo::testing::TempFolder;
using kovalo::testing::WriteBytes;

// Written as the agent keeps it: UTF-8 in config.ini, Windows-1252 in the
// logs, the request's own percent-encoding in upload.log.
const std::string kKeyUtf8 = "4711-Gr\xC3\xBCn-S3cr3t";
const std::string kKeyAnsi = "4711-Gr\xFCn-S3cr3t";
const std::string kKeyEncoded = "4711-Gr%FCn-S3cr3t";
const std::string kProxyPassword = "Pr0xy-Pw";

class SupportReportProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.Running()) << service_.ServerLog();
    folder_ = appdata_.Path() + "/kovalo_agent/";
    std::filesystem::create_directories(folder_ + "absturz");
  }
  void Put(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(WriteBytes(folder_ + name, bytes)) << name;
  }
  // Runs the program with the option; its exit status.
  int Report(const std::string& target) {
    kovalo::testing::ChildLaunch launch =
        kovalo::testing::Command(kovalo::testing::AgentBinary(), {"--support-report", target});
    launch.env = {{"APPDATA", appdata_.Path()}, {"KOVALO_SERVICE_URL", service_.BaseUrl()}};
    launch.unset_env = {"http_proxy", "https_proxy", "HTTPS_PROXY",    "all_proxy",
                        "ALL_PROXY",  "DISPLAY",     "WAYLAND_DISPLAY"};
    launch.stdout_path = appdata_.File("out.txt");
    launch.stderr_path = appdata_.File("err.txt");
    kovalo::testing::ChildProcess child;
    if (!child.Start(launch)) return -1;
    return child.Wait(std::chrono::seconds(60)).value_or(-2);
  }

  kovalo::testing::ReferenceService service_;
  TempFolder appdata_{"kovalo-report"};
  std::string folder_;
};

TEST_F(SupportReportProgram, EveryPartIsThereAndNeitherTheKeyNorAProxyPasswordAnywhere) {
  Put("config.ini",
      "key = " + kKeyUtf8 + "\r\nuploadfile = " + folder_ +
          "upload/frei.txt\r\nagent = 7\r\npport = " + std::to_string(service_.Port()) + "\r\n");
  Put("download.log",
      "anf=agdn&oldkey=***************&ver=3.0.0\r\nAntwort:\r\nserial=4711\r\n"
      "Fehler: Schl\xFCssel " +
          kKeyAnsi + " unbekannt\r\n");
  Put("upload.log", "anf=agup&dat=x&filename=" + kKeyEncoded + "\r\nAntwort:\nok=true\n");
  // The journal's older file in the logs' code page, the newer one as UTF-8
  // with its byte-order mark; together more than the report keeps.
  std::string older = "30.12.2026 08:00:00 Agent    erste Zeile, die wegf\xE4llt\r\n";
  while (older.size() < (std::size_t{1} << 20))
    older += "30.12.2026 08:00:05 Download keine Antwort: Verbindung abgelehnt\r\n";
  older += "30.12.2026 09:00:00 Upload   letzte alte Zeile: B\xE4r\r\n";
  Put("journal.1.log", older);
  Put("journal.log",
      "\xEF\xBB\xBF"
      "31.12.2026 08:00:00 Agent    gestartet, Schl\xC3\xBCssel " +
          kKeyUtf8 + "\r\n31.12.2026 08:00:05 Download empfangen: [b\xC3\xA4r.txt]\r\n");
  Put("absturz/absturz-20261230-101010.txt", "Absturz bei " + kKeyUtf8 + "\nZeile zwei\n");
  Put("absturz/absturz-20261230-101010.dmp", std::string(4096, 'D'));

  const std::string target = appdata_.File("bericht.txt");
  ASSERT_EQ(Report(target), 0) << ReadBytes(appdata_.File("err.txt"));
  EXPECT_NE(ReadBytes(appdata_.File("out.txt")).find(target), std::string::npos);
  const std::string report = ReadBytes(target);
  ASSERT_FALSE(report.empty());

  const std::string parts[] = {
      "Version 1.0.5",
      "===== System =====",
      "===== Bildschirme =====",
      "===== Daten Ordner =====\r\n" + folder_ + "\r\n",
      "===== Einstellungen (config.ini) =====",
      "key = ******** (gesetzt)\r\n",
      "agent = 7\r\n",
      "===== \xDC"
      "bertragungsgrenzen =====",
      "Verbindungsaufbau: 10 s",
      "Namensaufl\xF6sung:  ok",
      "Verbindung:       ok",
      "Antwort:          ok      GET /hilfe.php: HTTP-Status 200",
      "Uhr dieses Computers: stimmt",
      "===== download.log =====\r\nanf=agdn&oldkey=***************",
      "Fehler: Schl\xFCssel ******** unbekannt",
      "===== upload.log =====\r\nanf=agup&dat=x&filename=********\r\nAntwort:\r\nok=true\r\n",
      "letzte alte Zeile: B\xE4r\r\n31.12.2026 08:00:00 Agent    gestartet, Schl\xFCssel ********"
      "\r\n31.12.2026 08:00:05 Download empfangen: [b\xE4r.txt]\r\n",
      "--- absturz-20261230-101010.txt\r\nAbsturz bei ********\r\nZeile zwei\r\n",
      "Speicherabbild absturz-20261230-101010.dmp: 4096 Bytes, ",
      "===== Ende des Berichts =====",
  };
  for (const std::string& part : parts)
    EXPECT_NE(report.find(part), std::string::npos) << "missing: " << part;

  for (const std::string& secret : {kKeyUtf8, kKeyAnsi, kKeyEncoded, std::string("S3cr3t")})
    EXPECT_EQ(report.find(secret), std::string::npos) << "the key stands in it: " << secret;
  EXPECT_EQ(report.find("erste Zeile, die wegf"), std::string::npos)
      << "more than 1 MiB of journal";
  EXPECT_EQ(report.find("\xEF\xBB\xBF"), std::string::npos);
  EXPECT_EQ(report.find("\xC3"), std::string::npos) << "UTF-8 left in a Windows-1252 file";
  for (std::size_t at = report.find('\n'); at != std::string::npos; at = report.find('\n', at + 1))
    ASSERT_TRUE(at > 0 && report[at - 1] == '\r') << "a line not ended by CR LF at " << at;

  // The live check asked for the help page only: nothing that could hand out
  // a booking.
  EXPECT_TRUE(service_.Requests("key20").empty());
  const auto help = service_.Requests("hilfe");
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].method, "GET");
}

TEST_F(SupportReportProgram, AProxyPasswordIsMaskedAndAFailedCheckIsReported) {
  const int closed = kovalo::testing::FreeLoopbackPort();
  Put("config.ini", "key = " + kKeyUtf8 + "\r\nproxy = http://anna:" + kProxyPassword +
                        "@127.0.0.1:" + std::to_string(closed) + "\r\n");
  const std::string target = appdata_.File("bericht.txt");
  ASSERT_EQ(Report(target), 0) << ReadBytes(appdata_.File("err.txt"));
  const std::string report = ReadBytes(target);
  EXPECT_NE(report.find("proxy = http://***:***@127.0.0.1:" + std::to_string(closed)),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("Verbindung:       FEHLER"), std::string::npos) << report;
  EXPECT_NE(report.find("(nicht vorhanden)"), std::string::npos) << "logs not yet written";
  for (const std::string& secret : {kProxyPassword, std::string("anna"), kKeyUtf8})
    EXPECT_EQ(report.find(secret), std::string::npos) << secret;
  EXPECT_TRUE(service_.Requests("key20").empty());
}

TEST_F(SupportReportProgram, AShortKeyIsMaskedWhereItStandsAloneNotInsideWords) {
  Put("config.ini", "key = ab\r\n");
  Put("download.log", "anf=agdn&oldkey=ab&tab=abc\r\nFehler: ab\r\n");
  ASSERT_EQ(Report(appdata_.File("bericht.txt")), 0);
  const std::string report = ReadBytes(appdata_.File("bericht.txt"));
  EXPECT_NE(report.find("anf=agdn&oldkey=********&tab=abc\r\nFehler: ********\r\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("===== \xDC"
                        "bertragungsgrenzen ====="),
            std::string::npos);
}

TEST_F(SupportReportProgram, AFileThatCannotBeWrittenIsAFailure) {
  Put("config.ini", "key = \r\n");
  EXPECT_EQ(Report(appdata_.File("kein/ordner/bericht.txt")), 1);
  EXPECT_NE(ReadBytes(appdata_.File("err.txt")).find("Bericht nicht gespeichert"),
            std::string::npos);
}

// The button in the viewer: the report on the desktop, the folder opened,
// a box saying where.
class SupportReportButton : public kovalo::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_TRUE(service_.Running());
    std::filesystem::create_directories(home_.File("config"));
    std::filesystem::create_directories(home_.File("Schreibtisch"));
    WriteBytes(home_.File("config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    saved_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home_.Path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", home_.File("config").c_str(), 1);
    ::setenv("KOVALO_SERVICE_URL", service_.BaseUrl().c_str(), 1);
    WriteBytes(kovalo::FILEPATH + "config.ini", "key = " + kKeyUtf8 + "\r\n");
    kovalo::aConf->s("key", kKeyUtf8);
  }
  void TearDown() override {
    ::setenv("HOME", saved_home_.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("KOVALO_SERVICE_URL");
    UiTest::TearDown();
  }
  kovalo::testing::ReferenceService service_;
  TempFolder home_{"kovalo-home"};
  std::string saved_home_;
};

TEST_F(SupportReportButton, SavesOnTheDesktopOpensItsFolderAndSaysWhere) {
  kovalo::testing::FakeOpener opener;
  QString said;
  QRect button_rect, text_rect, ende_rect;
  int viewer_width = 0;
  kovalo::testing::WhenReady(
      [] { return kovalo::testing::ShownWindow("Agent Requestlog") != nullptr; },
      [&] {
        QWidget* viewer = kovalo::testing::ShownWindow("Agent Requestlog");
        viewer_width = viewer->width();
        QPushButton* button = nullptr;
        for (auto* b : viewer->findChildren<QPushButton*>()) {
          if (b->text() == QString::fromUtf8("Bericht für den Support speichern")) button = b;
          if (b->text() == "Ende") ende_rect = b->geometry();
        }
        ASSERT_NE(button, nullptr);
        button_rect = button->geometry();
        text_rect = viewer->findChild<QPlainTextEdit*>()->geometry();
        kovalo::testing::WhenReady(
            [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
            [&said, viewer] {
              auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
              said = box->text();
              box->accept();
              kovalo::testing::WhenReady(
                  [] { return QApplication::activeModalWidget() != nullptr; },
                  [viewer] { viewer->close(); });
            },
            std::chrono::seconds(30));
        button->click();
      });
  kovalo::MINI_EDIT_K(std::nullopt, "Agent Requestlog", "Text", 1, nullptr);

  std::vector<std::string> saved;
  for (const auto& entry : std::filesystem::directory_iterator(home_.File("Schreibtisch")))
    saved.push_back(entry.path().string());
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_TRUE(saved[0].find("Kovalo-Support-") != std::string::npos) << saved[0];
  EXPECT_TRUE(said.contains(QString::fromStdString(saved[0]))) << said.toStdString();
  EXPECT_EQ(opener.Calls(), kovalo::testing::FakeOpener::Call({home_.File("Schreibtisch/")}));
  const std::string report = ReadBytes(saved[0]);
  EXPECT_NE(report.find("===== Bildschirme =====\r\n1: "), std::string::npos);
  EXPECT_EQ(report.find(kKeyAnsi), std::string::npos);
  EXPECT_EQ(report.find(kKeyUtf8), std::string::npos);
  // In the button row, at its far end, clear of the text and the other
  // buttons, inside the window.
  EXPECT_EQ(button_rect.top(), ende_rect.top());
  EXPECT_GT(button_rect.left(), ende_rect.right() + 98 + 80);
  EXPECT_LE(button_rect.right(), text_rect.right());
  EXPECT_GT(button_rect.top(), text_rect.bottom());
  EXPECT_LT(button_rect.right(), viewer_width);
}

TEST_F(SupportReportButton, WithoutADesktopTheUserPicksTheFolder) {
  kovalo::testing::FakeOpener opener;
  std::filesystem::remove_all(home_.File("Schreibtisch"));
  const std::string picked = home_.File("gew\xC3\xA4hlt");
  std::filesystem::create_directories(picked);
  QString said;
  kovalo::testing::WhenReady(
      [] { return kovalo::testing::ShownWindow("Agent Requestlog") != nullptr; },
      [&] {
        QWidget* viewer = kovalo::testing::ShownWindow("Agent Requestlog");
        QPushButton* button = nullptr;
        for (auto* b : viewer->findChildren<QPushButton*>())
          if (b->text() == QString::fromUtf8("Bericht für den Support speichern")) button = b;
        ASSERT_NE(button, nullptr);
        kovalo::testing::WhenReady(
            [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
            [&] {
              auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
              dialog->setDirectory(QString::fromStdString(picked));
              dialog->selectFile(QString::fromStdString(picked));
              kovalo::testing::WhenReady(
                  [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
                  [&said, viewer] {
                    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    said = box->text();
                    box->accept();
                    QTimer::singleShot(0, viewer, [viewer] { viewer->close(); });
                  },
                  std::chrono::seconds(30));
              static_cast<QDialog*>(dialog)->accept();
            });
        button->click();
      });
  kovalo::MINI_EDIT_K(std::nullopt, "Agent Requestlog", "Text", 1, nullptr);

  std::vector<std::string> saved;
  for (const auto& entry : std::filesystem::directory_iterator(picked))
    saved.push_back(entry.path().string());
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_TRUE(said.contains(QString::fromStdString(saved[0]))) << said.toStdString();
  EXPECT_EQ(opener.Calls(), kovalo::testing::FakeOpener::Call({picked + "/"}));
  EXPECT_EQ(ReadBytes(saved[0]).find(kKeyAnsi), std::string::npos);
}

}  // namespace
