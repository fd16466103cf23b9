// Shared by the tests of the agent's windows: one toolkit per process, a
// fresh agent state per test, event pumping with a limit, the real widgets
// found through Qt, and a stand-in for the desktop's opener.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "agent/state/state.h"
#include "agent/foundation/assoc.h"
#include "platform/gui/application.h"
#include "platform/gui/geometry.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/toolkit.h"

namespace kovalo::testing {

inline void SettleWindows() {
  platform::gui::FlushQueuedOperations();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A Qt rectangle inside a parent of `parent_height` pixels, in the program's
// lower-left convention.
inline platform::gui::Rect ProgramRect(const QRect& r, int parent_height) {
  return {{static_cast<double>(r.x()), static_cast<double>(parent_height - r.y() - r.height())},
          {static_cast<double>(r.width()), static_cast<double>(r.height())}};
}
inline platform::gui::Rect ProgramRectOf(const QWidget& child) {
  return ProgramRect(child.geometry(), child.parentWidget()->height());
}

// The visible top-level window whose title is `title`, or null.
inline QWidget* ShownWindow(const QString& title) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->windowTitle() == title) return w;
  }
  return nullptr;
}

inline std::vector<QWidget*> ShownWindows() {
  std::vector<QWidget*> shown;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible()) shown.push_back(w);
  }
  return shown;
}

// The texts of a window's labels, top to bottom as created.
inline std::vector<QString> LabelTexts(const QWidget& window) {
  std::vector<QString> texts;
  for (const QLabel* label : window.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    texts.push_back(label->text());
  }
  return texts;
}

// Runs `step` from the event loop as soon as `ready` holds; for driving
// windows that run loops of their own. Gives up after `limit`.
inline void WhenReady(std::function<bool()> ready, std::function<void()> step,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [ready = std::move(ready), step = std::move(step), end, poll] {
    if (ready()) {
      step();
      *poll = nullptr;  // breaks the cycle
      return;
    }
    if (std::chrono::steady_clock::now() >= end) {
      ADD_FAILURE() << "the awaited window did not come";
      *poll = nullptr;
      return;
    }
    QTimer::singleShot(10, [poll] {
      if (*poll) (*poll)();
    });
  };
  QTimer::singleShot(0, [poll] {
    if (*poll) (*poll)();
  });
}

// Fresh agent state around each test: FILEPATH is a temp folder ending in
// '/', aConf an empty container.
class UiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartToolkit(); }
  void SetUp() override {
    ResetAgentState();
    FILEPATH = data_.Path() + "/";
    aConf = Assoc::New();
    AKN_ERRORS = Assoc::New();
  }
  void TearDown() override {
    SettleWindows();
    ResetAgentState();
    SettleWindows();
  }
  TempFolder data_{"kovalo-ui"};
};

// An `xdg-open` first in PATH that writes each call's arguments to a file,
// one line "[arg]" per argument after a line "call".
class FakeOpener {
 public:
  FakeOpener() {
    const std::string script = folder_.File("xdg-open");
    WriteBytes(script,
               "#!/bin/sh\n{ echo call; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } >> '" +
                   folder_.File("calls") + "'\n");
    ::chmod(script.c_str(), 0700);
    const char* path = std::getenv("PATH");
    saved_path_ = path != nullptr ? path : "";
    ::setenv("PATH", (folder_.Path() + ":" + saved_path_).c_str(), 1);
  }
  ~FakeOpener() { ::setenv("PATH", saved_path_.c_str(), 1); }
  FakeOpener(const FakeOpener&) = delete;
  FakeOpener& operator=(const FakeOpener&) = delete;

  std::string Calls() const { return ReadBytes(folder_.File("calls")); }
  // What one call with these arguments leaves in Calls().
  static std::string Call(const std::vector<std::string>& args) {
    std::string text = "call\n";
    for (const std::string& a : args) text += "[" + a + "]\n";
    return text;
  }

 private:
  TempFolder folder_{"kovalo-opener"};
  std::string saved_path_;
};

}  // namespace kovalo::testing
