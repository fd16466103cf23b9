// The settings window by keyboard alone and by name, on every backend (also
// cross-built and run under Wine): the real window, driven through the
// toolkit's test access from inside the loop the window runs itself. And
// the checks "Speichern" makes, as a table of field values.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "agent/foundation/assoc.h"
#include "agent/state/config_file.h"
#include "agent/state/state.h"
#include "agent/ui/config_window.h"
#include "agent/ui/config_window_checks.h"
#include "agent/ui/help.h"
#include "agent/ui/log_viewer.h"
#include "platform/files.h"
#include "platform/gui/application.h"
#include "platform/gui/test_access.h"
#include "tests/support/toolkit.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
namespace gt = platform::gui::testing;
using gt::Key;
using gt::NativeId;
using platform::gui::Answer;

// A fresh folder of its own, as a UTF-8 path ending with the separator.
class ScratchFolder {
 public:
  ScratchFolder() {
    static int serial = 0;
    path_ = fs::temp_directory_path() /
            ("kovalo-settings-" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
             std::to_string(++serial));
    fs::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::string Path(const std::string& below = "") const {
    return path_.string() + platform::FolderSeparator() + below;
  }

 private:
  fs::path path_;
};

std::string Read(const std::string& path) {
  std::ifstream in(fs::path(path), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WindowsRules() {
  return platform::FolderSeparator() == '\\';
}

// --- the checks on save --------------------------------------------------------

TEST(SettingsChecks, FullPaths) {
  struct Case {
    const char* path;
    bool linux_full;
    bool windows_full;
  };
  const Case cases[] = {
      {"/home/anna/Buchungen/", true, false}, {"Buchungen", false, false},
      {"./Buchungen/", false, false},         {"~/Buchungen", false, false},
      {"C:\\Buchungen\\", false, true},       {"c:/Buchungen", false, true},
      {"C:Buchungen", false, false},          {"\\\\server\\freigabe\\", false, true},
      {"\\Buchungen", false, false},          {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(kovalo::IsFullPath(c.path, false), c.linux_full);
    EXPECT_EQ(kovalo::IsFullPath(c.path, true), c.windows_full);
  }
}

TEST(SettingsChecks, NameWhatStopsTheExchange) {
  const ScratchFolder t;
  fs::create_directories(fs::path(t.Path("upload")));
  std::ofstream(fs::path(t.Path("datei"))) << "x";
  const std::string sep(1, platform::FolderSeparator());
  const std::string good_upl = t.Path("upload" + sep + "frei.txt");
  const std::string good_dow = t.Path("download" + sep);
  struct Case {
    const char* name;
    std::string upl, upo, dow;
    std::vector<std::string> expected;  // a piece of each problem, in order
  };
  const Case cases[] = {
      {"all well", good_upl, "", good_dow, {}},
      {"a download folder two levels below one that exists",
       good_upl,
       "",
       t.Path("neu" + sep + "download" + sep),
       {}},
      {"empty upload fields upload nothing", "", "", good_dow, {}},
      {"empty download folder", good_upl, "", "", {"Download Ordner ist leer"}},
      {"blank download folder", good_upl, "", "   ", {"Download Ordner ist leer"}},
      {"bare name", good_upl, "", "Buchungen", {"Download Ordner [Buchungen] ist kein vollst"}},
      {"below a file",
       good_upl,
       "",
       t.Path("datei" + sep + "neu" + sep),
       {"kann nicht angelegt werden"}},
      {"upload folder missing",
       t.Path("uplaod" + sep + "frei.txt"),
       "",
       good_dow,
       {"Upload Belegungen [" + t.Path("uplaod" + sep + "frei.txt") + "]: der Ordner [" +
        t.Path("uplaod" + sep) + "] fehlt"}},
      {"upload file bare",
       good_upl,
       "objekt.txt",
       good_dow,
       {"Upload Objektinfo [objekt.txt] ist kein vollst"}},
      {"one of several",
       good_upl + ";" + t.Path("weg" + sep + "b.txt"),
       "",
       good_dow,
       {"[" + t.Path("weg" + sep + "b.txt") + "]"}},
      {"all three, in the window's order",
       "frei.txt",
       t.Path("weg" + sep + "o.txt"),
       "",
       {"Upload Belegungen", "Upload Objektinfo", "Download Ordner ist leer"}},
  };
  const fs::path cwd = fs::current_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> problems =
        kovalo::SettingsProblems(c.upl, c.upo, c.dow, WindowsRules());
    ASSERT_EQ(problems.size(), c.expected.size()) << (problems.empty() ? "" : problems[0]);
    for (std::size_t i = 0; i < problems.size(); ++i) {
      EXPECT_NE(problems[i].find(c.expected[i]), std::string::npos) << problems[i];
    }
  }
  // Nothing is resolved against the working folder, nothing is made (a
  // "Nein" leaves the disk as it was), and the probes go.
  EXPECT_FALSE(fs::exists(cwd / "Buchungen"));
  EXPECT_FALSE(fs::exists(fs::path(good_dow)));
  EXPECT_FALSE(fs::exists(fs::path(t.Path("neu"))));
  EXPECT_TRUE(fs::is_empty(fs::path(t.Path("upload"))));
  const std::string question = kovalo::SettingsProblemsQuestion({"A.", "B."});
  EXPECT_NE(question.find("A.\n\xE2\x80\xA2 B."), std::string::npos) << question;
  EXPECT_NE(question.find("Trotzdem speichern?"), std::string::npos);
}

TEST(SettingsChecks, FolderThatTakesNoFiles) {
#if defined(_WIN32)
  GTEST_SKIP() << "folder permissions are the Linux test's";
#else
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  const ScratchFolder t;
  const std::string locked = t.Path("gesperrt/");
  fs::create_directories(fs::path(locked));
  fs::permissions(fs::path(locked), fs::perms::owner_read | fs::perms::owner_exec);
  const auto problems = kovalo::SettingsProblems("", "", locked, false);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("kann nicht geschrieben werden"), std::string::npos);
#endif
}

// A share that stops answering: the check blocks in the folder `stalled`
// until released. Its state is shared with the check's
// thread, which may outlive the wait and the test.
class StalledShare {
 public:
  explicit StalledShare(std::string stalled) {
    auto gate = gate_;
    kovalo::SetFolderTouchHookForTesting([gate, stalled](const std::string& folder) {
      std::unique_lock lock(gate->mutex);
      gate->touched.push_back(folder);
      gate->changed.notify_all();
      if (folder == stalled) {
        gate->changed.wait(lock, [&] { return gate->released; });
      }
    });
  }
  ~StalledShare() {
    Release();
    kovalo::SetFolderTouchHookForTesting(nullptr);
  }
  StalledShare(const StalledShare&) = delete;
  StalledShare& operator=(const StalledShare&) = delete;
  void Release() {
    const std::lock_guard lock(gate_->mutex);
    gate_->released = true;
    gate_->changed.notify_all();
  }
  // Waits until the check has come to `folder` (released or not).
  bool WaitForTouch(const std::string& folder) {
    std::unique_lock lock(gate_->mutex);
    return gate_->changed.wait_for(lock, std::chrono::seconds(30), [&] {
      return std::find(gate_->touched.begin(), gate_->touched.end(), folder) !=
             gate_->touched.end();
    });
  }

 private:
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> touched;
    bool released = false;
  };
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

TEST(SettingsChecks, AFolderThatDoesNotAnswerIsNamedInTime) {
  const ScratchFolder t;
  const std::string sep(1, platform::FolderSeparator());
  fs::create_directories(fs::path(t.Path("upload")));
  fs::create_directories(fs::path(t.Path("haengt")));
  const std::string upl = t.Path("upload" + sep + "frei.txt");
  const std::string dow = t.Path("download" + sep);
  struct Case {
    const char* name;
    std::string upl, upo, dow;
    std::vector<std::string> expected;  // a piece of each problem, in order
    std::string after;                  // a folder the check comes to once released
  };
  const Case cases[] = {
      {"the upload file's folder, after what was found before it",
       "frei.txt",
       t.Path("haengt" + sep + "objekt.txt"),
       dow,
       {"Upload Belegungen [frei.txt] ist kein",
        "Upload Objektinfo [" + t.Path("haengt" + sep + "objekt.txt") + "]: der Ordner [" +
            t.Path("haengt" + sep) + "] antwortet nicht. Die weiteren Einstellungen sind nicht"},
       dow},
      {"the download folder",
       upl,
       "",
       t.Path("haengt" + sep),
       {"Download Ordner [" + t.Path("haengt" + sep) + "] antwortet nicht."},
       ""},
      {"the folder the download folder would be made in",
       upl,
       "",
       t.Path("haengt" + sep + "neu" + sep),
       {"Download Ordner [" + t.Path("haengt" + sep + "neu" + sep) + "]: der Ordner [" +
        t.Path("haengt" + sep) + "] antwortet nicht."},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StalledShare share(t.Path("haengt" + sep));
    const std::vector<std::string> problems = kovalo::SettingsProblemsInTime(
        c.upl, c.upo, c.dow, WindowsRules(), std::chrono::milliseconds(200));
    ASSERT_EQ(problems.size(), c.expected.size()) << (problems.empty() ? "" : problems.back());
    for (std::size_t i = 0; i < problems.size(); ++i) {
      EXPECT_NE(problems[i].find(c.expected[i]), std::string::npos) << problems[i];
    }
    // The share answers at last: the abandoned check goes on, on its own.
    share.Release();
    if (!c.after.empty()) {
      EXPECT_TRUE(share.WaitForTouch(c.after));
    }
  }
  // A check that finishes in time says what the plain one says.
  EXPECT_EQ(kovalo::SettingsProblemsInTime("", "", "", WindowsRules()),
            kovalo::SettingsProblems("", "", "", WindowsRules()));
}

// --- the window by keyboard ----------------------------------------------------

// Steps run one after the other from the window's own loop, each once its
// condition holds; a step that never comes fails the test and ends the
// window.
class Script {
 public:
  void Then(std::function<bool()> ready, std::function<void()> act) {
    state_->steps.push_back({std::move(ready), std::move(act)});
  }
  void Start() {
    state_->deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Poll(state_);
  }
  bool Finished() const { return state_->next == state_->steps.size(); }

 private:
  struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
  };
  // Shared with the timers, which may outlive the test.
  struct State {
    std::vector<Step> steps;
    std::size_t next = 0;
    std::chrono::steady_clock::time_point deadline;
  };
  static void Later(const std::shared_ptr<State>& state) {
    gt::RunLater(std::chrono::milliseconds(20), [state] { Poll(state); });
  }
  static void Poll(const std::shared_ptr<State>& state) {
    if (state->next == state->steps.size()) return;
    if (state->steps[state->next].ready()) {
      // Scheduled first: a step may run a loop of its own (a question), in
      // which the next step answers. What a step's keys do comes through
      // the loop before the next step looks.
      Later(state);
      state->steps[state->next++].act();
      return;
    }
    if (std::chrono::steady_clock::now() > state->deadline) {
      ADD_FAILURE() << "step " << state->next + 1 << " never became ready (focus on ["
                    << gt::AccessibleNameOf(gt::FocusedControl()) << "])";
      state->next = state->steps.size();
      // Let the window go: drop its question, then close it.
      gt::AnswerMessageBox(Answer::No);
      for (NativeId w : gt::ShownWindows()) gt::RequestClose(w);
      gt::RunLater(std::chrono::milliseconds(200), [] { gt::AnswerMessageBox(Answer::No); });
      return;
    }
    Later(state);
  }
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

NativeId SettingsWindow() {
  for (NativeId w : gt::ShownWindows()) {
    if (gt::TraitsOf(w).title.rfind("Kovalo Agent", 0) == 0) return w;
  }
  return 0;
}

std::string NameOf(NativeId control) {
  return gt::AccessibleNameOf(control);
}

// The status line: the text that says what "Speichern" did.
std::string StatusLine(NativeId window) {
  for (NativeId c : gt::ControlsOf(window)) {
    const std::string text = gt::TextOf(c);
    if (text.rfind("Gespeichert", 0) == 0 || text.rfind("Nicht gespeichert", 0) == 0) return text;
  }
  return {};
}

class SettingsKeyboardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kovalo::testing::StartToolkit(); }
  void SetUp() override {
    kovalo::ResetAgentState();
    kovalo::FILEPATH = data_.Path();
    kovalo::aConf = kovalo::Assoc::New();
    kovalo::AKN_ERRORS = kovalo::Assoc::New();
    kovalo::aConf->s("key", std::string("1-ALT"));
    kovalo::aConf->s("uploadfile", data_.Path("frei.txt"));
    kovalo::aConf->s("uploadobjfile", data_.Path("objekt.txt"));
    kovalo::aConf->s("downloads", data_.Path("download") + platform::FolderSeparator());
    kovalo::aConf->s("agent", std::string("1"));
  }
  void TearDown() override {
    gt::Settle();
    kovalo::ResetAgentState();
  }
  // Focus on the control named `name` (Tab from wherever it is).
  void TabTo(Script& script, const std::string& name) {
    for (int i = 0; i < 20; ++i) {
      script.Then([] { return true; },
                  [name] {
                    if (NameOf(gt::FocusedControl()) != name) gt::PressKey(Key::Tab);
                  });
    }
    script.Then([name] { return NameOf(gt::FocusedControl()) == name; }, [] {});
  }
  std::string Ini() const { return Read(data_.Path("config.ini")); }

  ScratchFolder data_;
};

TEST_F(SettingsKeyboardTest, TabVisitsEveryControlInReadingOrderByName) {
#if defined(_WIN32)
  // A button of three dots is its caption to the system's proxy.
  const std::string upl_chooser = "...", upo_chooser = "...", dow_chooser = "...";
  const std::string local_help = "?";
#else
  const std::string local_help = "Hilfe auf diesem Computer";
  const std::string upl_chooser = "Datei f\xC3\xBCr Upload Belegungen w\xC3\xA4hlen";
  const std::string upo_chooser = "Datei f\xC3\xBCr Upload Objektinfo w\xC3\xA4hlen";
  const std::string dow_chooser = "Download Ordner w\xC3\xA4hlen";
#endif
  const std::vector<std::string> expected = {"Lizenzschluessel",
                                             "Upload Belegungen",
                                             upl_chooser,
                                             "Upload Objektinfo",
                                             upo_chooser,
                                             "Download Ordner",
                                             dow_chooser,
                                             "Agent Nummer",
                                             "Fehler wiederholt anzeigen",
                                             "Info anzeigen",
                                             "Download Ordner",
                                             "Daten Ordner",
                                             "Reset Error",
                                             "Hilfe",
                                             local_help,
                                             "Speichern",
                                             "Upload LOG",
                                             "Download LOG",
                                             "Dienst beenden"};
  std::vector<std::string> order, visited;
  Script script;
  script.Then([] { return SettingsWindow() != 0 && gt::FocusedControl() != 0; },
              [&] {
                for (NativeId c : gt::TabOrder(SettingsWindow())) order.push_back(NameOf(c));
              });
  // Tab from the first field round to it again, one key at a time.
  for (std::size_t i = 0; i <= expected.size(); ++i) {
    script.Then([] { return true; },
                [&visited] {
                  visited.push_back(NameOf(gt::FocusedControl()));
                  gt::PressKey(Key::Tab);
                });
  }
  script.Then([] { return true; }, [] { gt::RequestClose(SettingsWindow()); });
  script.Start();
  kovalo::Konfigfenster(nullptr);
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(order, expected);
  std::vector<std::string> round = expected;
  round.push_back(expected.front());
  EXPECT_EQ(visited, round);
}

TEST_F(SettingsKeyboardTest, EnterSavesEscapeAsksAndNothingTypedIsLost) {
  kovalo::RETRY_COUNTER = 24;
  kovalo::LAST_DOWNLOAD = 1234;
  std::string after_enter, status_after_enter, question;
  int retry_after_enter = -1;
  bool open_after_cancel = false;
  Script script;
  script.Then([] { return SettingsWindow() != 0 && gt::FocusedControl() != 0; },
              [] { gt::TypeText(gt::FocusedControl(), "4711-NEU"); });
  // Enter in the key field: the default button saves.
  script.Then([] { return true; }, [] { gt::PressKey(Key::Enter); });
  script.Then([this] { return Ini().find("key = 4711-NEU") != std::string::npos; },
              [&] {
                after_enter = Ini();
                status_after_enter = StatusLine(SettingsWindow());
                retry_after_enter = kovalo::RETRY_COUNTER;
              });
  // An edit not saved: Escape asks; Cancel keeps the window.
  script.Then([] { return true; },
              [] {
                gt::PressKey(Key::Tab);  // a field's own Tab handling is not in the way
              });
  script.Then([] { return NameOf(gt::FocusedControl()) == "Upload Belegungen"; },
              [this] {
                gt::TypeText(gt::FocusedControl(), data_.Path("belegung.txt"));
                gt::PressKey(Key::Escape);
              });
  script.Then([] { return gt::ShownMessageBox().shown; },
              [&] {
                question = gt::ShownMessageBox().text;
                gt::AnswerMessageBox(Answer::Cancel);
              });
  script.Then([] { return !gt::ShownMessageBox().shown; },
              [&] {
                open_after_cancel = SettingsWindow() != 0;
                gt::PressKey(Key::Escape);
              });
  script.Then([] { return gt::ShownMessageBox().shown; },
              [] { gt::AnswerMessageBox(Answer::Yes); });
  script.Start();
  kovalo::Konfigfenster(nullptr);
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(SettingsWindow(), 0u);
  EXPECT_NE(after_enter.find("key = 4711-NEU\r\n"), std::string::npos) << after_enter;
  EXPECT_EQ(status_after_enter.rfind("Gespeichert um ", 0), 0u) << status_after_enter;
  // The corrected key is tried at the next tick.
  EXPECT_EQ(retry_after_enter, 0);
  EXPECT_EQ(kovalo::LAST_DOWNLOAD, 0);
  EXPECT_NE(question.find("nicht gespeichert"), std::string::npos) << question;
  EXPECT_TRUE(open_after_cancel);
  EXPECT_NE(Ini().find("uploadfile = " + data_.Path("belegung.txt") + "\r\n"), std::string::npos)
      << Ini();
}

TEST_F(SettingsKeyboardTest, EnterOnAFocusedButtonPressesItAndNoSaveWithoutChange) {
  kovalo::RETRY_COUNTER = 24;
  kovalo::LAST_DOWNLOAD = 1234;
  kovalo::AKN_ERRORS->s("E1", true);
  Script script;
  script.Then([] { return SettingsWindow() != 0 && gt::FocusedControl() != 0; }, [] {});
  TabTo(script, "Reset Error");
  script.Then([] { return true; }, [] { gt::PressKey(Key::Enter); });
  script.Then([] { return kovalo::RETRY_COUNTER == 0; }, [] {});
  // Nothing changed: Speichern writes, the pause of the download stays, and
  // the window goes without a question.
  TabTo(script, "Speichern");
  script.Then([] { return true; }, [] { gt::PressKey(Key::Space); });
  script.Then([this] { return !Ini().empty(); }, [] { gt::PressKey(Key::Escape); });
  script.Start();
  kovalo::Konfigfenster(nullptr);
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(SettingsWindow(), 0u);
  EXPECT_EQ(kovalo::AKN_ERRORS->len(), 0);
  EXPECT_EQ(kovalo::LAST_DOWNLOAD, 1234);
}

TEST_F(SettingsKeyboardTest, SaveNamesWhatStopsTheExchangeAndGoesBack) {
  std::string question, status;
  Script script;
  script.Then([] { return SettingsWindow() != 0 && gt::FocusedControl() != 0; }, [] {});
  TabTo(script, "Download Ordner");
  script.Then([] { return true; },
              [] {
                gt::TypeText(gt::FocusedControl(), "");
                gt::PressKey(Key::Enter);
              });
  script.Then([] { return gt::ShownMessageBox().shown; },
              [&] {
                question = gt::ShownMessageBox().text;
                gt::AnswerMessageBox(Answer::No);  // back to the settings
              });
  script.Then([] { return !gt::ShownMessageBox().shown; },
              [&] {
                status = StatusLine(SettingsWindow());
                gt::RequestClose(SettingsWindow());
              });
  script.Then([] { return gt::ShownMessageBox().shown; }, [] { gt::AnswerMessageBox(Answer::No); });
  script.Start();
  kovalo::Konfigfenster(nullptr);
  EXPECT_TRUE(script.Finished());
  EXPECT_NE(question.find("Download Ordner ist leer"), std::string::npos) << question;
  EXPECT_EQ(status, "Nicht gespeichert");
  EXPECT_EQ(Ini(), "");  // nothing written
}

#if !defined(_WIN32)
// An `xdg-open` first in PATH that notes each target it is given, one line
// each, instead of opening it.
class NotingOpener {
 public:
  NotingOpener() {
    const std::string script = folder_.Path("xdg-open");
    std::ofstream(fs::path(script))
        << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << folder_.Path("opened") << "'\n";
    fs::permissions(fs::path(script), fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    saved_path_ = path != nullptr ? path : "";
    ::setenv("PATH", (folder_.Path() + ":" + saved_path_).c_str(), 1);
  }
  ~NotingOpener() { ::setenv("PATH", saved_path_.c_str(), 1); }
  NotingOpener(const NotingOpener&) = delete;
  NotingOpener& operator=(const NotingOpener&) = delete;
  std::string Opened() const { return Read(folder_.Path("opened")); }

 private:
  ScratchFolder folder_;
  std::string saved_path_;
};
#endif

// Every access key of the window, pressed in the running window: a label's
// key puts the focus into its field, a check box's toggles the box, a
// button's presses it.
TEST_F(SettingsKeyboardTest, EveryAccessKeyDoesWhatItsCaptionSays) {
#if !defined(_WIN32)
  const NotingOpener opener;
#endif
  kovalo::SERVER_OK = true;  // "Hilfe" asks the service's page
  kovalo::FEHLER_WIEDERHOLT_ANZEIGEN = false;
  kovalo::INFO_ANZEIGEN = true;
  kovalo::RETRY_COUNTER = 24;
  const std::string sep(1, platform::FolderSeparator());
  struct Case {
    char letter;
    std::string focused;                 // where the focus goes; empty: not looked at
    std::function<bool()> done;          // what the key did, once it is done
    std::function<void()> then = [] {};  // leaving what it opened
  };
  auto box_with = [](std::string piece) {
    return [piece] { return gt::ShownMessageBox().text.find(piece) != std::string::npos; };
  };
  auto confirm = [] { gt::ConfirmMessageBox(); };
  auto yes = [] { return true; };
  // In an order in which no key finds the focus already where it puts it
  // (the first field has it when the window opens). A push button's key
  // presses it wherever the focus is.
  const std::vector<Case> cases = {
    {'b', "Upload Belegungen", yes},
    {'k', "Upload Objektinfo", yes},
    {'o', "Download Ordner", yes},
    {'a', "Agent Nummer", yes},
    {'l', "Lizenzschluessel", yes},
    {'f', "Fehler wiederholt anzeigen", [] { return kovalo::FEHLER_WIEDERHOLT_ANZEIGEN.load(); }},
    {'i', "Info anzeigen", [] { return !kovalo::INFO_ANZEIGEN; }},
    {'r', "", [] { return kovalo::RETRY_COUNTER == 0; }},
    {'s', "", [this] { return !Ini().empty(); }},
    // No log yet: each button names its own file.
    {'u', "", box_with(sep + "upload.log wurde noch nicht generiert"), confirm},
    {'g', "", box_with(sep + "download.log wurde noch nicht generiert"), confirm},
#if !defined(_WIN32)
    // Under Wine the shell would open the folder or the page in a window of
    // the whole session: what these buttons hand over is the Linux run's.
    {'w', "", [&] { return opener.Opened() == data_.Path("download") + sep + "\n"; }},
    {'d', "",
     [&] { return opener.Opened().find("\n" + data_.Path() + "\n") != std::string::npos; }},
    {'h', "",
     [&] {
       return opener.Opened().find("\n" + kovalo::HelpAddress("agent") + "\n") != std::string::npos;
     }},
#endif
  };
  std::vector<bool> done(cases.size());
  Script script;
  script.Then([] { return SettingsWindow() != 0 && gt::FocusedControl() != 0; }, [] {});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    script.Then(yes, [&c] { gt::PressAccessKey(c.letter); });
    script.Then(
        [&c] {
          return c.done() && (c.focused.empty() || NameOf(gt::FocusedControl()) == c.focused);
        },
        [&, i] {
          done[i] = true;
          c.then();
        });
    // The next key needs a control with the focus. Qt's offscreen screen
    // activates every window it shows, also the notification box "Hilfe"
    // shows (which takes no focus on a real desktop), and gives the
    // keyboard back to no window: "Hilfe" comes last.
    const bool last = i + 1 == cases.size();
    script.Then(
        [last] { return !gt::ShownMessageBox().shown && (last || gt::FocusedControl() != 0); },
        [] {});
  }
  script.Then(yes, [] { gt::RequestClose(SettingsWindow()); });
  script.Start();
  kovalo::Konfigfenster(nullptr);
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(SettingsWindow(), 0u);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(std::string("Alt+") + cases[i].letter);
    EXPECT_TRUE(done[i]) << cases[i].focused;
  }
  // What was saved: both options as the keys left them, and no letter of a
  // key typed into a field.
  EXPECT_NE(Ini().find("key = 1-ALT\r\n"), std::string::npos) << Ini();
  EXPECT_NE(Ini().find("disp_err_c = j\r\n"), std::string::npos) << Ini();
  EXPECT_NE(Ini().find("disp_info = n\r\n"), std::string::npos) << Ini();
#if !defined(_WIN32)
  EXPECT_EQ(opener.Opened(), data_.Path("download") + sep + "\n" + data_.Path() + "\n" +
                                 kovalo::HelpAddress("agent") + "\n");
#endif
}

TEST_F(SettingsKeyboardTest, SaveWaitsForAFolderThatDoesNotAnswerOnlySoLong) {
  StalledShare share(data_.Path("download") + platform::FolderSeparator());
  std::string question, status;
  Script script;
  script.Then([] { return SettingsWindow() != 0 && gt::FocusedControl() != 0; },
              [] {
                gt::TypeText(gt::FocusedControl(), "4711-NEU");
                gt::PressKey(Key::Enter);
              });
  script.Then([] { return gt::ShownMessageBox().shown; },
              [&] {
                question = gt::ShownMessageBox().text;
                gt::AnswerMessageBox(Answer::No);
              });
  script.Then([] { return !gt::ShownMessageBox().shown; },
              [&] {
                status = StatusLine(SettingsWindow());
                gt::RequestClose(SettingsWindow());
              });
  script.Then([] { return gt::ShownMessageBox().shown; }, [] { gt::AnswerMessageBox(Answer::No); });
  script.Start();
  kovalo::Konfigfenster(nullptr);
  EXPECT_TRUE(script.Finished());
  EXPECT_NE(question.find("Download Ordner [" + data_.Path("download") +
                          platform::FolderSeparator() + "] antwortet nicht."),
            std::string::npos)
      << question;
  EXPECT_EQ(status, "Nicht gespeichert");
  EXPECT_EQ(Ini(), "");
}

TEST_F(SettingsKeyboardTest, EscapeClosesTheLogViewer) {
  Script script;
  script.Then(
      [] {
        for (NativeId w : gt::ShownWindows()) {
          if (gt::TraitsOf(w).title == "Agent Requestlog") return gt::FocusedControl() != 0;
        }
        return false;
      },
      [] { gt::PressKey(Key::Escape); });
  script.Start();
  kovalo::MINI_EDIT_K(std::nullopt, "Agent Requestlog", "eine Zeile");
  EXPECT_TRUE(script.Finished());
}

}  // namespace
