// Colours, fonts and texts as they reach the real widgets.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cmath>

#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "tests/gui/gui_fixture.h"

namespace {

using kovalo::testing::DialogTest;
using platform::CodePage;
using platform::gui::Dialog;
using platform::gui::DialogSettings;
using platform::gui::qt::WidgetOf;
namespace colour = platform::gui::colour;
namespace align = platform::gui::align;

class Presentation : public DialogTest {
 protected:
  QColor Background() { return WidgetOf(*dlg_)->palette().color(QPalette::Window); }
};

double Distance(const QColor& a, const QColor& b) {
  const double dr = a.red() - b.red();
  const double dg = a.green() - b.green();
  const double db = a.blue() - b.blue();
  return std::sqrt(dr * dr + dg * dg + db * db);
}

TEST_F(Presentation, PaletteGivesEveryIndexItsOwnColour) {
  std::vector<QColor> seen;
  for (int i = 0; i < 16; ++i) {
    dlg_->SetBackground(i);
    seen.push_back(Background());
  }
  for (int i = 0; i < 16; ++i) {
    for (int j = i + 1; j < 16; ++j) {
      EXPECT_GT(Distance(seen[i], seen[j]), 40) << i << " vs " << j;
    }
  }
  EXPECT_TRUE(WidgetOf(*dlg_)->autoFillBackground());
}

TEST_F(Presentation, StatusColoursLieFarApart) {
  // The square's states: 5 healthy, 3 error, 4 no answer, 7 in flight.
  const int status[] = {colour::kCyan, colour::kPink, colour::kGreen, colour::kNeutral};
  std::vector<QColor> seen;
  for (int c : status) {
    dlg_->SetBackground(c);
    seen.push_back(Background());
  }
  for (size_t i = 0; i < seen.size(); ++i) {
    for (size_t j = i + 1; j < seen.size(); ++j) {
      EXPECT_GT(Distance(seen[i], seen[j]), 250) << status[i] << " vs " << status[j];
    }
  }
  // And they are what their names say.
  EXPECT_EQ(seen[0], QColor(0, 255, 255));
  EXPECT_GT(seen[1].red(), 200);
  EXPECT_GT(seen[1].blue(), 200);
  EXPECT_LT(seen[1].green(), 80);
  EXPECT_GT(seen[2].green(), 200);
  EXPECT_LT(seen[2].red(), 80);
}

TEST_F(Presentation, SystemColoursFollowTheDesktop) {
  const QPalette system = QApplication::palette();
  struct Case {
    int code;
    QPalette::ColorRole role;
  };
  const Case cases[] = {
      {colour::kSysEntryBackground, QPalette::Base},
      {colour::kSysButtonFace, QPalette::Button},
      {colour::kSysButtonText, QPalette::ButtonText},
      {-1, QPalette::Window},
      {-99, QPalette::Window},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    dlg_->SetBackground(c.code);
    EXPECT_EQ(Background(), system.color(c.role));
  }
}

TEST_F(Presentation, CompoundFontNames) {
  struct Case {
    const char* name;
    int points;
    bool fixed_pitch;
  };
  const Case cases[] = {
      {"8.Arial", 8, false},
      {"9.Arial", 9, false},
      {"8.Courier", 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dlg_->SetFont(c.name);
    const QFont font = WidgetOf(*dlg_)->font();
    EXPECT_EQ(font.pointSize(), c.points);
    EXPECT_EQ(QFontInfo(font).fixedPitch(), c.fixed_pitch);
  }
  // A name without a size leaves the font alone.
  dlg_->SetFont("8.Arial");
  dlg_->SetFont("Arial");
  dlg_->SetFont(".Arial");
  dlg_->SetFont("x.Arial");
  EXPECT_EQ(WidgetOf(*dlg_)->font().pointSize(), 8);
}

TEST_F(Presentation, ControlsInheritTheDrawingAreaFontUnlessGivenTheirOwn) {
  dlg_->SetFont("8.Arial");
  platform::gui::StaticSettings inherit;
  platform::gui::StaticSettings own;
  own.font = "9.Arial";
  auto a = platform::gui::Static::Create(*dlg_, {0, 0}, {100, 20}, inherit);
  auto b = platform::gui::Static::Create(*dlg_, {0, 30}, {100, 20}, own);
  EXPECT_EQ(WidgetOf(*a)->font().pointSize(), 8);
  EXPECT_EQ(WidgetOf(*b)->font().pointSize(), 9);
}

TEST_F(Presentation, StaticTextInItsCodePage) {
  struct Case {
    std::string caption;
    CodePage cp;
    QString shown;
  };
  const Case cases[] = {
      {"Gr\x84"
       "fin",
       CodePage::Oem, QString::fromUtf8("Gräfin")},  // CP850 0x84
      {"Gr\xE4"
       "fin",
       CodePage::Ansi, QString::fromUtf8("Gräfin")},  // CP1252 0xE4
      {"\x81"
       "ber",
       CodePage::Oem, QString::fromUtf8("über")},
      {"100 \x80", CodePage::Ansi, QString::fromUtf8("100 €")},
      {"", CodePage::Oem, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    platform::gui::StaticSettings s;
    s.caption = c.caption;
    s.code_page = c.cp;
    auto label = platform::gui::Static::Create(*dlg_, {0, 0}, {100, 20}, s);
    auto* widget = qobject_cast<QLabel*>(WidgetOf(*label));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->text(), c.shown);
  }
}

TEST_F(Presentation, StaticAlignmentBits) {
  struct Case {
    int options;
    Qt::Alignment expected;
  };
  const Case cases[] = {
      {align::kLeft, Qt::AlignLeft | Qt::AlignTop},
      {align::kCentre, Qt::AlignHCenter | Qt::AlignTop},
      {align::kRight, Qt::AlignRight | Qt::AlignTop},
      {align::kRight | align::kVCentre, Qt::AlignRight | Qt::AlignVCenter},
      {align::kCentre | align::kVCentre, Qt::AlignHCenter | Qt::AlignVCenter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    platform::gui::StaticSettings s;
    s.options = c.options;
    auto label = platform::gui::Static::Create(*dlg_, {0, 0}, {100, 20}, s);
    auto* widget = qobject_cast<QLabel*>(WidgetOf(*label));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->alignment(), c.expected);
  }
}

TEST_F(Presentation, StaticLetsTheDialogColourShowThrough) {
  dlg_->SetBackground(colour::kPink);
  auto label = platform::gui::Static::Create(*dlg_, {0, 0}, {100, 20}, {});
  EXPECT_FALSE(WidgetOf(*label)->autoFillBackground());
  // What is painted at the label's place is the dialog's colour.
  QWidget* window = WidgetOf(*dlg_);
  const QImage image = window->grab().toImage();
  const QRect r = WidgetOf(*label)->geometry();
  EXPECT_EQ(QColor(image.pixel(r.center())), QColor(255, 0, 255));
}

TEST_F(Presentation, ButtonAndEditColours) {
  platform::gui::PushButtonSettings b;
  b.background = colour::kSysButtonFace;
  b.foreground = colour::kRed;
  auto button = platform::gui::PushButton::Create(*dlg_, {0, 0}, {100, 32}, b);
  EXPECT_EQ(WidgetOf(*button)->palette().color(QPalette::Button),
            QApplication::palette().color(QPalette::Button));
  EXPECT_EQ(WidgetOf(*button)->palette().color(QPalette::ButtonText), QColor(255, 0, 0));

  platform::gui::SleSettings e;
  e.background = colour::kYellow;
  auto sle = platform::gui::Sle::Create(*dlg_, {0, 40}, {100, 20}, e);
  EXPECT_EQ(WidgetOf(*sle)->palette().color(QPalette::Base), QColor(255, 255, 0));

  platform::gui::MleSettings m;
  m.foreground = colour::kBlue;
  m.background = colour::kBackground;
  auto mle = platform::gui::Mle::Create(*dlg_, {0, 70}, {100, 100}, m);
  EXPECT_EQ(WidgetOf(*mle)->palette().color(QPalette::Text), QColor(0, 0, 255));
  EXPECT_EQ(WidgetOf(*mle)->palette().color(QPalette::Base), QColor(255, 255, 255));
}

TEST_F(Presentation, DialogSettingsBecomeWindowFlags) {
  struct Case {
    const char* what;
    DialogSettings s;
    Qt::WindowFlags set;
    Qt::WindowFlags clear;
  };
  DialogSettings square;
  square.task_list = false;
  square.title_bar = false;
  square.min_button = false;
  square.max_button = false;
  DialogSettings box;
  box.always_on_top = true;
  box.title_bar = false;
  box.task_list = false;
  DialogSettings config;
  config.max_button = false;
  DialogSettings plain;
  const Case cases[] = {
      {"square", square, Qt::FramelessWindowHint | Qt::Tool, Qt::WindowStaysOnTopHint},
      {"box", box, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool, {}},
      {"config", config, Qt::WindowMinimizeButtonHint | Qt::WindowTitleHint,
       Qt::WindowMaximizeButtonHint | Qt::FramelessWindowHint},
      {"listed", plain, Qt::Window, Qt::FramelessWindowHint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = Dialog::Create(nullptr, {0, 0}, {100, 100}, c.s);
    const Qt::WindowFlags flags = WidgetOf(*d)->windowFlags();
    EXPECT_EQ(flags & c.set, c.set);
    EXPECT_EQ(flags & c.clear, Qt::WindowFlags{});
    if (c.s.task_list) {
      EXPECT_NE(WidgetOf(*d)->windowType(), Qt::Tool);
    }
    d->Destroy();
  }
}

TEST_F(Presentation, TitleAndIcon) {
  DialogSettings s;
  s.title = "Kovalo Agent 1.0.5 \xC4nderung";  // CP1252 capital A umlaut
  s.icon = true;
  auto d = Dialog::Create(nullptr, {0, 0}, {100, 100}, s);
  EXPECT_EQ(WidgetOf(*d)->windowTitle(), QString::fromUtf8("Kovalo Agent 1.0.5 Änderung"));
  EXPECT_FALSE(WidgetOf(*d)->windowIcon().isNull());
  EXPECT_FALSE(WidgetOf(*d)->windowIcon().pixmap(16, 16).isNull());
  d->Destroy();

  // Windows without the icon setting get none, not an application-wide one.
  s.icon = false;
  auto plain = Dialog::Create(nullptr, {0, 0}, {100, 100}, s);
  EXPECT_TRUE(WidgetOf(*plain)->windowIcon().isNull());
  plain->Destroy();
}

TEST_F(Presentation, ProgramIconComesInEverySizeADesktopAsksFor) {
  DialogSettings s;
  s.icon = true;
  auto d = Dialog::Create(nullptr, {0, 0}, {100, 100}, s);
  const QIcon icon = WidgetOf(*d)->windowIcon();
  for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(side);
    EXPECT_TRUE(icon.availableSizes().contains(QSize(side, side)));
    // Each size is its own rendering, not a scaled neighbour: the motif's
    // frame is dark blue, the tile cyan, the door yellow at every size.
    const QImage image = icon.pixmap(side, side).toImage();
    ASSERT_EQ(image.size(), QSize(side, side));
    const auto at = [&](double x, double y) {
      return image.pixelColor(static_cast<int>(x * side / 16), static_cast<int>(y * side / 16));
    };
    EXPECT_LT(Distance(at(0.2, 8), QColor(0x00, 0x00, 0x80)), 60);
    EXPECT_LT(Distance(at(2, 12), QColor(0x00, 0xFF, 0xFF)), 60);
    EXPECT_LT(Distance(at(8, 12.5), QColor(0xFF, 0xFF, 0x00)), 60);
  }
  d->Destroy();
}

}  // namespace
