// Top-level window (dialog) with its drawing area.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/gui/geometry.h"

namespace platform::gui {

struct DialogSettings {
  bool task_list = true;  // listed in the task bar
  bool always_on_top = false;
  bool title_bar = true;
  bool min_button = true;
  bool max_button = true;
  int border = 4;     // 4: fixed dialog border, not resizable
  bool icon = false;  // the program icon
  std::string title;  // ANSI
  bool move_with_owner = false;
  // For small windows without a title bar (the square, the notification
  // box): exactly where asked, also on desktops that otherwise place windows
  // themselves; never listed in the task list and never taking the keyboard
  // focus, but taking mouse clicks.
  bool pinned = false;
};

// A mark drawn over the drawing area's colour, in the program's square,
// which tells its states apart also to eyes that do not tell the colours
// apart: a frame one pixel wide around the edge, a square notch in the
// lower-left corner (a third of the side), a dash across the middle.
enum class Mark { None, Frame, Notch, Dash };

class Dialog {
 public:
  // Creates the window (not yet visible). `owner` may be null. Any thread.
  // The window lives until Destroy, or until the last reference to the
  // dialog goes; its controls live as long as the window.
  static std::shared_ptr<Dialog> Create(const Dialog* owner, Point pos, Size size,
                                        const DialogSettings& settings);
  ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Window operations: any thread, queued in order from other threads.
  void Show();
  void Hide();
  void Destroy();                                  // controls go with it
  void SetModal(bool modal);                       // application-modal
  void SetBackground(int colour);                  // drawingArea:setColorBG
  void SetMark(Mark mark, int colour);             // over the background
  void SetFont(const std::string& compound_name);  // drawingArea font, "8.Arial"
  // Shown while the pointer rests. A window without a title bar has nothing
  // else to be called by, so the text is also what screen readers say of it:
  // its first line the window's name, the lines after it (or, with one line
  // only, that line) its description; they hear when it changes.
  void SetToolTip(const std::string& ansi_text);

  // The state as last asked for (Create/Show/Hide/Destroy). Any thread.
  bool Exists() const;
  bool IsVisible() const;

  // Callbacks run on the GUI thread. Set them before Show.
  // Close request: the title bar's close button, the system's close
  // shortcut and, in a window with a title bar, Escape. The window stays.
  void OnClose(std::function<void()> cb);
  void OnQuit(std::function<void()> cb);       // the application is asked to end
  void OnMouseDown(std::function<void()> cb);  // left or right button, dialog or drawing area

  // Outer geometry as the toolkit reports it. GUI thread.
  Rect Bounds() const;

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  explicit Dialog(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace platform::gui
