// Controls on a dialog's drawing area. Create and the setters may be called
// from any thread (queued like the dialog's operations); GetData and Bounds
// belong to the GUI thread. Texts are program text in the given code page.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/codepage.h"
#include "platform/gui/geometry.h"

namespace platform::gui {

class Dialog;

// Common part: the control's geometry read back from the real widget, in the
// program's convention (relative to the parent's drawing area).
class Control {
 public:
  virtual ~Control();
  Rect Bounds() const;

  struct Impl;
  Impl& impl() const { return *impl_; }

 protected:
  explicit Control(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

struct StaticSettings {
  std::string caption;
  CodePage code_page = CodePage::Ansi;
  int options = align::kLeft;       // align:: bits
  std::optional<std::string> font;  // own font, else the dialog's
  bool clip_siblings = false;
  // An "&" marks the next letter as an access key (Alt and the letter), which
  // moves the focus to the field the text labels; otherwise "&" is shown as
  // it is.
  bool mnemonic = false;
};
class Static : public Control {
 public:
  static std::shared_ptr<Static> Create(Dialog& parent, Point pos, Size size,
                                        const StaticSettings& settings);
  using Control::Control;
  void SetText(const std::string& text, CodePage code_page = CodePage::Ansi);
};

struct SleSettings {
  // bufferLength: how much the user may type. A longer text set by the
  // program is shown and kept whole (the limit then grows to its length).
  int max_length = 32767;
  bool tab_stop = true;
  std::optional<int> background;  // colour
  bool conceal = false;           // shows bullets instead of the text
  // The text line before the field that names it, created just before it:
  // screen readers call the field by that text, and its access key leads
  // here.
  std::shared_ptr<Static> label;
};
class Sle : public Control {
 public:
  static std::shared_ptr<Sle> Create(Dialog& parent, Point pos, Size size,
                                     const SleSettings& settings);
  using Control::Control;
  void SetData(const std::string& text, CodePage code_page = CodePage::Ansi);
  std::string GetData(CodePage code_page = CodePage::Ansi) const;  // GUI thread
};

struct CheckBoxSettings {
  std::string caption;
  bool selection = false;
  bool tab_stop = false;
};
class CheckBox : public Control {
 public:
  static std::shared_ptr<CheckBox> Create(Dialog& parent, Point pos, Size size,
                                          const CheckBoxSettings& settings);
  using Control::Control;
  void OnSelected(std::function<void(bool selected)> cb);  // every click
  bool GetData() const;                                    // GUI thread
};

// Captions of buttons and check boxes: an "&" marks the access key.
// Enter presses the focused button, or, with the focus elsewhere in the
// window (a field), the window's default button.
struct PushButtonSettings {
  std::string caption;
  bool tab_stop = true;
  std::optional<int> background;
  std::optional<int> foreground;
  bool default_button = false;
  // What screen readers call a button whose caption is no word ("...");
  // empty: the caption.
  std::string accessible_name;
};
class PushButton : public Control {
 public:
  static std::shared_ptr<PushButton> Create(Dialog& parent, Point pos, Size size,
                                            const PushButtonSettings& settings);
  using Control::Control;
  void OnActivate(std::function<void()> cb);
};

struct MleSettings {
  bool word_wrap = true;
  bool editable = true;
  std::optional<int> foreground;
  std::optional<int> background;
  std::optional<std::string> font;
};
class Mle : public Control {
 public:
  static std::shared_ptr<Mle> Create(Dialog& parent, Point pos, Size size,
                                     const MleSettings& settings);
  using Control::Control;
  // Lines are separated by CR LF.
  void SetData(const std::string& text, CodePage code_page = CodePage::Ansi);
  // Scrolls so that line `line` (from 1) is the first one shown.
  void ScrollToLine(int line);
};

}  // namespace platform::gui
