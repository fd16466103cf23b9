// Multi-line edit. Texts come with CR LF line ends; scrolling to a line is
// kept until the widget has its size, since before that Qt has no range to
// scroll in.
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include "platform/qt/gui_internal.h"

namespace platform::gui {

namespace {

// Shows multi-line text in a plain text widget and keeps a requested line at the top. Creation,
// text and scrolling are queued in call order, so set the text before asking for a line in it. The
// widget remembers the line and applies it at once, then again on each show and resize.
struct MadeMle : Mle {
  explicit MadeMle(std::shared_ptr<Impl> impl) : Mle(std::move(impl)) {}
};

class MleWidget : public QPlainTextEdit {
 public:
  void ScrollToLine(int line) {
    first_line_ = std::max(1, line);
    ApplyScroll();
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QPlainTextEdit::showEvent(event);
    ApplyScroll();
  }
  void resizeEvent(QResizeEvent* event) override {
    QPlainTextEdit::resizeEvent(event);
    ApplyScroll();
  }

 private:
  void ApplyScroll() {
    if (first_line_ <= 0) return;
    const QTextBlock block = document()->findBlockByNumber(first_line_ - 1);
    // The scroll bar counts visual lines, wrapped ones included.
    const int visual = block.isValid() ? block.firstLineNumber() : document()->lineCount();
    verticalScrollBar()->setValue(visual);
  }

  // 0 until a line is asked for; ScrollToLine stores at least 1.
  int first_line_ = 0;
};

QString LinesOf(const std::string& text, CodePage cp) {
  QString s = qt::ToQt(text, cp);
  // Pairs go first: replacing lone CRs before them would turn each CR LF into two line ends and
  // shift the line numbers.
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

}  // namespace

std::shared_ptr<Mle> Mle::Create(Dialog& parent, Point pos, Size size,
                                 const MleSettings& settings) {
  auto impl = qt::CreateControl(
      parent, pos, size,
      [settings](qt::DialogWindow& window, const std::shared_ptr<Control::Impl>&) -> QWidget* {
        auto* edit = qt::AdoptChild(std::make_unique<MleWidget>(), &window);
        edit->setLineWrapMode(settings.word_wrap ? QPlainTextEdit::WidgetWidth
                                                 : QPlainTextEdit::NoWrap);
        edit->setReadOnly(!settings.editable);
        if (settings.foreground) qt::SetColour(*edit, QPalette::Text, *settings.foreground);
        if (settings.background) qt::SetColour(*edit, QPalette::Base, *settings.background);
        QFont font;
        if (settings.font && qt::FontOf(*settings.font, font)) edit->setFont(font);
        edit->setFocusPolicy(Qt::StrongFocus);
        return edit;
      });
  return std::make_shared<MadeMle>(std::move(impl));
}

void Mle::SetData(const std::string& text, CodePage code_page) {
  qt::Post([impl = impl_, text, code_page] {
    // Null before the widget is built and after it is gone; the text is then dropped.
    if (auto* edit = dynamic_cast<MleWidget*>(impl->widget.data())) {
      edit->setPlainText(LinesOf(text, code_page));
    }
  });
}

void Mle::ScrollToLine(int line) {
  qt::Post([impl = impl_, line] {
    if (auto* edit = dynamic_cast<MleWidget*>(impl->widget.data())) edit->ScrollToLine(line);
  });
}

}  // namespace platform::gui
