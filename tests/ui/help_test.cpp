// The help launcher: the address goes to the desktop's opener as one single
// argument, and the box that names the topic is gone afterwards.
#include <QLabel>

#include "agent/ui/help.h"
#include "platform/gui/application.h"
#include "platform/gui/dialog.h"
#include "tests/support/child_process.h"
#include "tests/ui/ui_fixture.h"

namespace {

using kovalo::HelpAddress;
using kovalo::Hilfe;
using kovalo::testing::FakeOpener;
using kovalo::testing::LabelTexts;
using kovalo::testing::SettleWindows;
using kovalo::testing::ShownWindows;

class HelpLauncher : public kovalo::testing::UiTest {
 protected:
  // The boxes Hilfe made and closed are still about (hidden) until Qt
  // deletes them; their labels tell what they showed.
  static std::vector<QString> HiddenBoxTexts() {
    std::vector<QString> texts;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->isHidden() && w->testAttribute(Qt::WA_WState_Created)) {
        for (const QString& t : LabelTexts(*w)) texts.push_back(t);
      }
    }
    return texts;
  }
};

TEST_F(HelpLauncher, OpensTheAddressOnceAsOneArgumentAndClosesTheBox) {
  struct Case {
    std::string thema;
    QString box_text;
  };
  const Case cases[] = {
      {"Agent Requestlog", QStringLiteral("Hilfethema Agent Requestlog wird gestartet ...")},
      {"agent", QStringLiteral("Hilfethema agent wird gestartet ...")},
      {"", QStringLiteral("Hilfe wird gestartet ...")},
      {"  ", QStringLiteral("Hilfe wird gestartet ...")},
      // ANSI in, shown as the same letter
      {"B\xE4ren", QString::fromUtf8("Hilfethema Bären wird gestartet ...")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.thema);
    const FakeOpener opener;
    SettleWindows();
    Hilfe(c.thema);
    EXPECT_EQ(opener.Calls(), FakeOpener::Call({HelpAddress(c.thema)}));
    EXPECT_NE(kovalo::oQQBOX, nullptr);
    if (kovalo::oQQBOX) {
      EXPECT_FALSE(kovalo::oQQBOX->Exists());
    }
    EXPECT_EQ(HiddenBoxTexts(), std::vector<QString>{c.box_text});
    SettleWindows();
    EXPECT_TRUE(ShownWindows().empty());
  }
}

TEST_F(HelpLauncher, MissingOpenerIsNotReportedAndTheBoxStillCloses) {
  const char* path = std::getenv("PATH");
  const std::string saved = path != nullptr ? path : "";
  kovalo::testing::TempFolder empty("kovalo-nopath");
  ::setenv("PATH", empty.Path().c_str(), 1);
  Hilfe("agent");
  ::setenv("PATH", saved.c_str(), 1);
  SettleWindows();
  EXPECT_TRUE(ShownWindows().empty());
}

TEST(LocalHelp, WhereTheInstalledPageLies) {
  EXPECT_EQ(kovalo::LocalHelpCandidates("/usr/bin", '/'),
            (std::vector<std::string>{"/usr/bin/hilfe.html",
                                      "/usr/bin/../share/doc/kovalo-agent/hilfe.html"}));
  EXPECT_EQ(kovalo::LocalHelpCandidates("C:\\Programme\\Kovalo Agent", '\\').front(),
            "C:\\Programme\\Kovalo Agent\\hilfe.html");
  EXPECT_TRUE(kovalo::LocalHelpCandidates("", '/').empty());
}

// The page in the installation, where the running program finds it: the
// installed files of this build, laid out below a prefix, hold it where a
// program in the prefix's bin/ looks.
TEST(LocalHelp, InstalledWhereTheProgramLooks) {
  kovalo::testing::TempFolder prefix("kovalo-prefix");
  kovalo::testing::ChildProcess install;
  ASSERT_TRUE(install.Start(kovalo::testing::Command(
      "cmake", {"--install", KOVALO_BINARY_DIR, "--prefix", prefix.Path()})));
  const auto status = install.Wait(std::chrono::seconds(120));
  ASSERT_TRUE(status && *status == 0);
  const auto candidates = kovalo::LocalHelpCandidates(prefix.Path() + "/bin", '/');
  ASSERT_EQ(candidates.size(), 2u);
  const std::string page = kovalo::testing::ReadBytes(candidates[1]);
  // In the product's German, with the square's states and their marks, the
  // settings, the files.
  for (const char* words :
       {"lang=\"de\"", "charset=\"utf-8\"", "t\xC3\xBCrkis",
        "schwarz mit wei\xC3\x9F"
        "em Rand",
        "gr\xC3\xBCn mit schwarzem Strich", "pink mit schwarzer Ecke", "Lizenzschluessel",
        "Download Ordner", "journal.log", "nicht_zugestellt", "zuletzt erfolgreich"}) {
    EXPECT_NE(page.find(words), std::string::npos) << words;
  }
}

TEST_F(HelpLauncher, WithoutAnAnswerTheInstalledPageOpens) {
  // Beside the program, as the Windows setup puts it.
  const std::string beside = platform::gui::ProgramFolder() + "/hilfe.html";
  ASSERT_TRUE(kovalo::testing::WriteBytes(beside, "<html lang=\"de\"></html>"));
  struct Case {
    const char* name;
    bool server_ok;
    std::string opened;
  };
  const Case cases[] = {
      {"the service answered: online first", true, HelpAddress("agent")},
      {"no answer: the page here", false, beside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kovalo::SERVER_OK = c.server_ok;
    const FakeOpener opener;
    Hilfe("agent");
    EXPECT_EQ(opener.Calls(), FakeOpener::Call({c.opened}));
  }
  {
    SCOPED_TRACE("the page here at any time");
    kovalo::SERVER_OK = true;
    const FakeOpener opener;
    kovalo::LocalHelp();
    EXPECT_EQ(opener.Calls(), FakeOpener::Call({beside}));
  }
  ::unlink(beside.c_str());
  {
    SCOPED_TRACE("no page installed: online after all");
    kovalo::SERVER_OK = false;
    const FakeOpener opener;
    Hilfe("agent");
    EXPECT_EQ(opener.Calls(), FakeOpener::Call({HelpAddress("agent")}));
  }
  kovalo::SERVER_OK = true;
}

}  // namespace
