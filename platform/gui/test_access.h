// For tests of the window toolkit, on any backend: what the real windows
// behind the proxies show, asked of the toolkit itself, and what a user or
// the system does to them. Every function belongs to the GUI thread and
// carries out the queued window operations first, except where it says
// otherwise. Texts come back as UTF-8.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/common/lower_left.h"
#include "platform/gui/common/palette.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"

namespace platform::gui::testing {

using common::PixelRect;
using common::Rgb;

// The toolkit's own window or control; 0 while there is none (not yet
// created, or gone).
using NativeId = std::uintptr_t;
NativeId IdOf(const Dialog& dialog);
NativeId IdOf(const Control& control);

// --- what the toolkit shows --------------------------------------------------

// Top-level windows of the program that are shown, oldest first. Without
// `carry_out`, as the toolkit has them right now.
std::vector<NativeId> ShownWindows(bool carry_out = true);
bool IsShown(NativeId window);
// The outer frame on the screen, top-left origin, y downwards.
PixelRect ScreenRect(NativeId window);
// A control inside its window's drawing area, top-left origin, y downwards.
PixelRect ClientRect(NativeId control);
// The controls on a window's drawing area, in the order they were created.
std::vector<NativeId> ControlsOf(NativeId window);

struct WindowTraits {
  std::string title;
  bool title_bar = false;
  bool task_list = false;
  bool on_top = false;
  bool min_button = false;
  bool max_button = false;
  bool resizable = false;
  bool icon = false;
};
WindowTraits TraitsOf(NativeId window);

// A control's text: caption, field content or a multi-line text with its
// lines joined by "\n".
std::string TextOf(NativeId control);
// What a window shows while the pointer rests on it.
std::string ToolTipOf(NativeId window);
// What screen readers call a window, asked of the system's accessibility
// interface for it.
std::string AccessibleNameOf(NativeId window);

struct FontInfo {
  int points = 0;
  bool fixed_pitch = false;
};
// The font a window's drawing area or a control draws with.
FontInfo FontOf(NativeId window_or_control);
// align:: bits of a static text.
int AlignmentOf(NativeId static_text);

struct EditTraits {
  int max_length = 0;  // what the user may type
  bool concealed = false;
  bool read_only = false;
  bool word_wrap = false;
};
EditTraits EditTraitsOf(NativeId edit);
bool IsChecked(NativeId check_box);
// The tab stops of a window in the order Tab visits them, from the first.
std::vector<NativeId> TabOrder(NativeId window);
// Number (from 1) of the first line a multi-line edit shows.
int FirstVisibleLine(NativeId mle);
// The colour a window's drawing area is filled with. Without `carry_out`
// the queue is left alone: what the toolkit holds right now.
Rgb BackgroundOf(NativeId window, bool carry_out = true);
// The colour painted at a point of the drawing area (top-left origin).
Rgb PixelAt(NativeId window, int x, int y);

// Whether the window takes input now, or a modal window blocks it.
bool TakesInput(NativeId window);
// The control (or window) with the keyboard focus; 0 when another program
// has it.
NativeId FocusedControl();

// The message box shown now, if any.
struct MessageBoxInfo {
  bool shown = false;
  std::string text;
  std::string title;
  int buttons = 0;
};
MessageBoxInfo ShownMessageBox();
// Presses its OK button; false when none is shown.
bool ConfirmMessageBox();
// Presses the button of a question's answer; false when no box is shown.
bool AnswerMessageBox(Answer answer);

// --- what a user or the system does --------------------------------------------

// A button press or a check-box click, as with the mouse.
void Click(NativeId control);
// The user replaces an entry field's text by typing `utf8_text`.
void TypeText(NativeId edit, const std::string& utf8_text);
// A key pressed and released on the keyboard, reaching the control with the
// focus as the system delivers keys (through the event loop: pump after).
enum class Key { Tab, BackTab, Escape, Enter, Space };
void PressKey(Key key);
// Alt and a letter: the access key marked with "&" in a caption.
void PressAccessKey(char letter);
// The title bar's close button. True when the window went away.
bool RequestClose(NativeId window);
enum class MouseButton { Left, Right, Middle };
// A press at a point of the window's drawing area (top-left origin); it
// reaches whatever lies there.
void PressMouse(NativeId window, MouseButton button, int x, int y);
// As a window manager might: a new drawing-area size.
void ResizeDrawingArea(NativeId window, int width, int height);

// The screens the toolkit takes for the system's from now on (nothing: the
// system's own again), in the system's terms (top-left origin, y down, real
// pixels); `primary` indexes the primary one. Only what the toolkit reads
// changes: the test then tells it of the change as the system would.
struct ScreenList {
  std::vector<PixelRect> screens;
  std::size_t primary = 0;
};
void OverrideScreens(std::optional<ScreenList> screens);

enum class EndRequest {
  Interrupt,   // the user interrupts the program from its console
  Terminate,   // the system stops it
  SessionEnd,  // the desktop session ends
};
// The session or the system asks the program to end. Returns at once; the
// request arrives through the event loop.
void AskToEnd(EndRequest request);

// --- the event loop ---------------------------------------------------------------

// Runs events until `done` holds or `limit` passes; returns done().
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(5));
// Runs `step` from the event loop, whichever loop runs then (a nested one or
// a message box's), after `delay`.
void RunLater(std::chrono::milliseconds delay, std::function<void()> step);
// Ends RunEventLoop from outside, as the toolkit's own end would.
void EndEventLoop();
// Windows and controls that were asked to go are really gone.
void Settle();

}  // namespace platform::gui::testing
