// The help launcher: the address goes to the desktop's opener as one single
// argument, and the box that names the topic is gone afterwards.
#include <QLabel>

#include "agent/ui/help.h"
#include "platform/gui/dialog.h"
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

}  // namespace
