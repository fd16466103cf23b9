// The application: start, desktop, message box, event loops, focus.
//
// Threads: the thread that calls Initialize is the GUI thread. Window
// operations (Dialog and control methods that return nothing) may be called
// from any thread: from another thread they are queued and carried out on the
// GUI thread in the order asked, and the caller never waits for the GUI
// thread. Everything that returns a value, runs a loop or shows a message box
// belongs to the GUI thread, except where a comment says otherwise.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/codepage.h"
#include "platform/gui/geometry.h"

namespace platform::gui {

class Dialog;

// Sets up the toolkit. From then on, whenever the session or the system asks
// the program to end (the desktop session ends, the user interrupts it from
// its console, the system stops it), that becomes a quit request (see
// Dialog::OnQuit).
void Initialize(int& argc, char** argv);

// AppDesktop():currentSize(): the desktop, the smallest rectangle that holds
// every screen; top-level windows are placed from its lower-left corner.
// Any thread.
Size DesktopSize();
// The primary screen's rectangle on the desktop, in the same terms: where
// the program's windows belong when there are several screens. Any thread.
Rect PrimaryScreen();

// Runs `cb` on the GUI thread after each change of the screens (one added
// or removed, another primary screen, a new resolution, work area or
// scaling), once for changes that come together. By then DesktopSize and
// PrimaryScreen report the new screens, and every window the change left
// where it can no longer be seen or grabbed is back on the primary screen,
// centred. Callbacks stay for the program's life. GUI thread.
void OnScreensChanged(std::function<void()> cb);

// Moves a top-level window: the lower-left corner of its outer frame to
// `pos`, as Dialog::Create places it; the size stays. A window operation:
// any thread, queued from other threads.
void PlaceWindow(Dialog& dialog, Point pos);

// MsgBox(): modal box with the text, the title (toolkit default when
// nothing) and one OK button, centred on the primary screen; returns when it
// is closed. Both texts are in `code_page`.
void ShowMessageBox(const std::string& text, const std::optional<std::string>& title = std::nullopt,
                    CodePage code_page = CodePage::Ansi);

// A question in a modal box centred on the primary screen, with the
// system's buttons for yes and no and, with `cancel`, for cancelling;
// `preferred` is the one Enter presses. Closing the box answers Cancel (No
// without `cancel`). Both texts are in `code_page`.
enum class Answer { Yes, No, Cancel };
Answer AskMessageBox(const std::string& text, const std::string& title, bool cancel,
                     Answer preferred, CodePage code_page = CodePage::Ansi);

// LoadResource(): a text of the program's string table (3002: the version
// text), in ANSI; nothing when the program has no such text.
std::optional<std::string> LoadResourceText(int id);

// The folder of the program's own file, a local name without the final
// separator; empty when it cannot be told. After Initialize, any thread.
std::string ProgramFolder();

// The main event loop; returns only when the toolkit ends.
void RunEventLoop();

// A nested event loop for a modal window: Run() dispatches the events of all
// windows until Exit() is called (from a callback).
class ModalLoop {
 public:
  ModalLoop();
  ~ModalLoop();
  ModalLoop(const ModalLoop&) = delete;
  ModalLoop& operator=(const ModalLoop&) = delete;
  void Run();
  void Exit();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// SetAppFocus(): gives `dialog` the input focus and returns what restores the
// focus to the window that held it before.
class SavedFocus {
 public:
  SavedFocus();
  ~SavedFocus();
  SavedFocus(SavedFocus&&) noexcept;
  SavedFocus& operator=(SavedFocus&&) noexcept;
  void Restore();

 private:
  friend SavedFocus SetAppFocus(Dialog& dialog);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
SavedFocus SetAppFocus(Dialog& dialog);

// Runs `op` on the GUI thread, in order with the window operations asked
// before it; from another thread without waiting for it. Any thread.
void RunOnGuiThread(std::function<void()> op);

// Brings the window that is modal right now (the newest one that takes
// input while it blocks the others) to the front, restored when minimised,
// with the input focus. False when no window is modal. GUI thread.
bool RaiseModalWindow();

// Carries out the window operations queued so far (tests; the GUI thread
// does this on its own while its event loop runs).
void FlushQueuedOperations();

}  // namespace platform::gui
