#include "agent/ui/qqbox.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "agent/foundation/text_helpers.h"
#include "agent/state/state.h"
#include "agent/ui/help.h"
#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "platform/gui/user_busy.h"

namespace kovalo {

namespace {

constexpr double kZeilenhoehe = 15;
constexpr double kRandX = 25;
constexpr double kRandY = 25;
constexpr double kCharWidth = 7.3;
constexpr double kMinWidth = 120;
constexpr int kDefaultColour = 5;
const std::string kCrLf = "\r\n";

// Texts that came while the user was busy, oldest first.
struct HeldTexts {
  std::mutex mutex;
  std::vector<std::string> texts;          // guarded by mutex
  std::function<bool()> busy_for_testing;  // guarded by mutex
};
HeldTexts& Held() {
  static HeldTexts held;
  return held;
}

// Caller holds QQBOX_MUTEX.
void CloseLocked() {
  // oQQBOX stays set after Destroy, so Exists() is what tells a box that has already gone.
  if (oQQBOX && oQQBOX->Exists() && oQQBOX->IsVisible()) oQQBOX->Destroy();
}

// A line too long for the box goes on over as many lines as it needs,
// broken at blanks (a word longer than a line where it must), so that
// nothing of what happened and what to do falls off.
std::vector<std::string> Wrapped(const std::string& line, std::size_t width) {
  if (AllTrim(line).size() <= width) return {line};
  std::vector<std::string> pieces;
  std::string rest = AllTrim(line);
  while (rest.size() > width) {
    std::size_t cut = rest.rfind(' ', width);
    if (cut == std::string::npos || cut == 0) cut = width;
    pieces.push_back(AllTrim(rest.substr(0, cut)));
    rest = AllTrim(rest.substr(cut));
  }
  if (!rest.empty()) pieces.push_back(rest);
  return pieces;
}

}  // namespace

QqBoxLayout LayoutQqBox(const std::string& text, double screen_width) {
  auto width = static_cast<std::size_t>(MAX_DISP);
  if (screen_width > 0) {
    const double fits = std::floor((screen_width - 2 * kRandX) / kCharWidth);
    width = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(fits, 20.0)), 20, width);
  }
  std::string txt = AllTrim(text);
  if (txt.ends_with(kCrLf)) txt.resize(txt.size() - kCrLf.size());

  QqBoxLayout layout;
  for (const std::string& line : SPLIT(txt, kCrLf)) {
    for (std::string& piece : Wrapped(line, width)) layout.lines.push_back(std::move(piece));
  }
  std::size_t zx_max = 0;
  for (const std::string& line : layout.lines) zx_max = std::max(zx_max, AllTrim(line).size());
  layout.zeilenbreite = static_cast<double>(zx_max) * kCharWidth;
  layout.size.width = std::max(layout.zeilenbreite + 2 * kRandX, kMinWidth);
  layout.size.height = static_cast<double>(layout.lines.size()) * kZeilenhoehe + 2 * kRandY;
  return layout;
}

void OPEN_QQBOX(const std::string& txt, std::optional<int> farbe) {
  using namespace platform::gui;
  std::lock_guard lock(QQBOX_MUTEX);
  CloseLocked();

  const QqBoxLayout layout = LayoutQqBox(txt, PrimaryScreen().size.width);
  DialogSettings settings;
  settings.always_on_top = true;
  settings.move_with_owner = true;
  settings.title_bar = false;
  settings.min_button = false;
  settings.max_button = false;
  settings.task_list = false;
  settings.pinned = true;  // in the middle, also where the desktop places windows itself
  std::shared_ptr<Dialog> box =
      Dialog::Create(nullptr, CenterPos(layout.size, PrimaryScreen()), layout.size, settings);
  box->OnClose([] {});  // a close request changes nothing
  box->SetFont("8.Arial");
  box->SetBackground(farbe.value_or(kDefaultColour));

  for (std::size_t z = 1; z <= layout.lines.size(); ++z) {
    StaticSettings line;
    line.caption = StrChRem(layout.lines[z - 1], kCrLf);
    line.code_page = platform::CodePage::Oem;
    line.options = align::kCentre;
    line.font = "9.Arial";
    const double y = layout.size.height - (static_cast<double>(z) * kZeilenhoehe + kRandY);
    Static::Create(*box, Point{kRandX, y}, Size{layout.zeilenbreite, kZeilenhoehe}, line);
  }
  box->Show();
  oQQBOX = std::move(box);
}

void CLOSE_QQBOX() {
  std::lock_guard lock(QQBOX_MUTEX);
  CloseLocked();
}

bool MELDUNG_ZEIGEN(const std::string& txt, int farbe) {
  HeldTexts& held = Held();
  std::string shown;
  {
    std::lock_guard lock(held.mutex);
    // A service error shown again at every attempt would otherwise fill a
    // box taller than the screen during a long presentation.
    if (!txt.empty() && std::find(held.texts.begin(), held.texts.end(), txt) == held.texts.end()) {
      held.texts.push_back(txt);
    }
    if (held.texts.empty()) return false;
    // The test function runs with held.mutex locked, so it must not call MELDUNG_ZEIGEN or
    // SetUserBusyForTesting.
    const bool busy = held.busy_for_testing ? held.busy_for_testing() : platform::gui::UserIsBusy();
    if (busy) return false;
    // Each text on lines of its own, as it would have been shown alone.
    for (const std::string& text : held.texts) {
      if (!shown.empty() && !shown.ends_with(kCrLf)) shown += kCrLf;
      shown += text;
    }
    held.texts.clear();
  }
  // Opened after held.mutex is released, so building the window does not block other callers that
  // only add a text. The colour is this call's; held texts do not keep their own.
  OPEN_QQBOX(shown, farbe);
  return true;
}

void SetUserBusyForTesting(std::function<bool()> busy) {
  HeldTexts& held = Held();
  std::lock_guard lock(held.mutex);
  held.busy_for_testing = std::move(busy);
  held.texts.clear();
}

}  // namespace kovalo
