// What screen readers call a window: a window without a title bar goes by
// its tooltip's first line, and a new tooltip renames it; a titled window
// keeps its title.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gui/dialog.h"
#include "tests/gui/gui_fixture.h"

namespace {

using kovalo::testing::GuiTest;
using platform::gui::Dialog;
using platform::gui::DialogSettings;
namespace gt = platform::gui::testing;

class AccessibleName : public GuiTest {
 protected:
  std::shared_ptr<Dialog> Show(const DialogSettings& settings) {
    auto dialog = Dialog::Create(nullptr, {40, 40}, {12, 12}, settings);
    dialog->Show();
    shown_.push_back(dialog);
    return dialog;
  }
  void TearDown() override {
    for (const auto& dialog : shown_) dialog->Destroy();
    GuiTest::TearDown();
  }
  static DialogSettings Square() {
    DialogSettings s;
    s.task_list = false;
    s.always_on_top = true;
    s.title_bar = false;
    s.min_button = false;
    s.max_button = false;
    s.pinned = true;
    return s;
  }
  std::vector<std::shared_ptr<Dialog>> shown_;
};

TEST_F(AccessibleName, UntitledWindowIsCalledByItsToolTipsFirstLine) {
  auto square = Show(Square());
  struct Case {
    const char* tooltip;  // ANSI
    const char* name;     // UTF-8
  };
  const Case cases[] = {
      {"Kovalo Agent: Verbindung in Ordnung\nLetzter Austausch: 09:05:07",
       "Kovalo Agent: Verbindung in Ordnung"},
      {"Kovalo Agent: Anfrage l\xE4uft\nLetzter Austausch: 09:05:07",
       "Kovalo Agent: Anfrage l\xC3\xA4uft"},
      {"Kovalo Agent: Kein Kundenschl\xFCssel eingegeben",
       "Kovalo Agent: Kein Kundenschl\xC3\xBCssel eingegeben"},
      // back to an earlier state: renamed again, not stuck on the last
      {"Kovalo Agent: Verbindung in Ordnung\nLetzter Austausch: 09:06:00",
       "Kovalo Agent: Verbindung in Ordnung"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    square->SetToolTip(c.tooltip);
    EXPECT_EQ(gt::AccessibleNameOf(gt::IdOf(*square)), c.name);
  }
}

TEST_F(AccessibleName, TitledWindowKeepsItsTitle) {
  DialogSettings s;
  s.title = "Kovalo Agent 1.0.5";
  auto config = Show(s);
  config->SetToolTip("Einstellungen\nzweite Zeile");
  EXPECT_EQ(gt::AccessibleNameOf(gt::IdOf(*config)), "Kovalo Agent 1.0.5");
}

}  // namespace
