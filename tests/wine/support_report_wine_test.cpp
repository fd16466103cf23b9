// The Windows agent's --support-report under Wine: the system, the screens
// and the live check through WinHTTP against the reference service, and the
// key nowhere.
#include <string>

#include "tests/wine/wine_fixture.h"

namespace kovalo {
namespace {

class SupportReportOnWindows : public WineAgentTest {};

TEST_F(SupportReportOnWindows, EveryPartIsThereAndTheKeyIsNowhere) {
  ConfigureForWindows();
  ASSERT_TRUE(testing::WriteBytes(data_ + "download.log",
                                  "anf=agdn&oldkey=********\r\nFehler: 4711-ABC unbekannt\r\n"));
  ASSERT_TRUE(testing::WriteBytes(data_ + "journal.log",
                                  "\xEF\xBB\xBF"
                                  "31.12.2026 08:00:00 Agent"
                                  "    gestartet: B\xC3\xA4r 4711-ABC\r\n"));
  const std::string report_path = appdata_.File("bericht.txt");

  testing::ChildLaunch launch;
  launch.program = "wine";
  launch.args = {"cmd",
                 "/c",
                 "set",
                 "APPDATA=" + WinePath(appdata_.Path()) + "&&",
                 WinePath(exe_),
                 "--support-report",
                 WinePath(report_path)};
  launch.env = WineEnv();
  launch.stdout_path = appdata_.File("report.out");
  launch.stderr_path = appdata_.File("report.err");
  testing::ChildProcess child;
  ASSERT_TRUE(child.Start(launch));
  ASSERT_EQ(child.Wait(std::chrono::seconds(90)), 0)
      << testing::ReadBytes(appdata_.File("report.err"));

  const std::string report = testing::ReadBytes(report_path);
  ASSERT_FALSE(report.empty()) << testing::ReadBytes(appdata_.File("report.out"));
  const std::string parts[] = {
      "Version 1.0.5",
      "===== System =====\r\nWindows ",
      ", unter Wine ",
      "===== Bildschirme =====\r\n1: 1920 x 1080 bei (0, 0)",
      "===== Daten Ordner =====\r\n" + win_data_ + "\r\n",
      "key = ******** (gesetzt)",
      "Verbindung:       ok",
      "Antwort:          ok      GET /hilfe.php: HTTP-Status 200",
      "Uhr dieses Computers: stimmt",
      "Fehler: ******** unbekannt",
      "gestartet: B\xE4r ********\r\n",
      "===== Ende des Berichts =====",
  };
  for (const std::string& part : parts)
    EXPECT_NE(report.find(part), std::string::npos) << "missing: " << part << "\n" << report;
  EXPECT_EQ(report.find("4711-ABC"), std::string::npos);
  EXPECT_TRUE(service_.Requests("key20").empty());
  EXPECT_EQ(service_.Requests("hilfe").size(), 1u);
}

}  // namespace
}  // namespace kovalo
