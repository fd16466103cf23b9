// Start with the session on Windows: the user's Run key, the task manager's
// switch beside it, and a machine-wide entry only an administrator removes.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/autostart.h"
#include "tests/windows/win_fixture.h"

namespace {

using kovalo::wintest::Utf8;
using platform::AutostartProblem;

// Relative to a root key: the tests open it below both HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE.
constexpr const wchar_t* kRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kApproved =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
// Names the value in the Run key and in the StartupApproved key alike, so Read and Write need only
// a root and a key.
constexpr const wchar_t* kName = L"Kovalo Agent";
// The form in which the platform code reports an entry: root, key and value name joined by
// backslashes.
const std::string kUserEntry =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Kovalo Agent";
const std::string kMachineEntry =
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Kovalo Agent";

// Type and raw bytes together, so that a saved value can be written back exactly, whatever its
// type.
struct Value {
  DWORD type = 0;
  std::vector<BYTE> data;
};

// Gives nothing when the key or the value is missing or cannot be read; the tests take that as "no
// entry".
std::optional<Value> Read(HKEY root, const wchar_t* key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return std::nullopt;
  Value value;
  DWORD size = 0;
  // Without a buffer this call only reports the size in bytes; the second one fetches the data
  // into a vector of that size.
  LONG rc = RegQueryValueExW(opened, kName, nullptr, &value.type, nullptr, &size);
  if (rc == ERROR_SUCCESS) {
    value.data.resize(size);
    rc = RegQueryValueExW(opened, kName, nullptr, &value.type, value.data.data(), &size);
  }
  // Closed before rc is looked at, so a failed query does not leave the key open.
  RegCloseKey(opened);
  if (rc != ERROR_SUCCESS) return std::nullopt;
  return value;
}

// A value is set, nothing deletes the one that is there. Failures are not reported: without the
// right to open the key it simply returns, so a caller who depends on the write has to read it
// back.
void Write(HKEY root, const wchar_t* key, const std::optional<Value>& value) {
  HKEY opened = nullptr;
  if (RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) !=
      ERROR_SUCCESS)
    return;
  if (value) {
    RegSetValueExW(opened, kName, 0, value->type, value->data.data(),
                   static_cast<DWORD>(value->data.size()));
  } else {
    RegDeleteValueW(opened, kName);
  }
  RegCloseKey(opened);
}

// The size of a REG_SZ value is in bytes and includes the closing null: "ab" is stored as 3 * 2 =
// 6 bytes.
Value Text(const std::wstring& text) {
  const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
  return {REG_SZ, std::vector<BYTE>(bytes, bytes + (text.size() + 1) * sizeof(wchar_t))};
}

// Stored text may end in a null, which would make the comparison with a plain wstring fail, so
// trailing ones are cut off.
std::wstring AsText(const Value& value) {
  std::wstring text(reinterpret_cast<const wchar_t*>(value.data.data()),
                    value.data.size() / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

// Every value these tests touch goes back to what it was.
class AutostartWindows : public ::testing::Test {
 protected:
  // Saves and then clears each place, so every test starts with no entry for the agent, even on a
  // machine where it is installed.
  void SetUp() override {
    // The names bind to the members of the element itself, so assigning to `saved` fills saved_
    // for TearDown.
    for (auto& [root, key, saved] : saved_) {
      saved = Read(root, key);
      Write(root, key, std::nullopt);
    }
  }
  void TearDown() override {
    for (auto& [root, key, saved] : saved_) Write(root, key, saved);
  }

  struct Saved {
    HKEY root;
    const wchar_t* key;
    std::optional<Value> value;
  };
  std::vector<Saved> saved_ = {{HKEY_CURRENT_USER, kRun, {}},
                               {HKEY_CURRENT_USER, kApproved, {}},
                               {HKEY_LOCAL_MACHINE, kRun, {}},
                               {HKEY_LOCAL_MACHINE, kApproved, {}}};
};

TEST_F(AutostartWindows, OnWritesThisProgramIntoTheUsersRunKeyAndOffRemovesIt) {
  EXPECT_FALSE(platform::QueryAutostart().on);
  EXPECT_EQ(platform::QueryAutostart().entry, "");

  const auto on = platform::SetAutostart(true);
  EXPECT_EQ(on.problem, AutostartProblem::None) << on.detail;
  EXPECT_EQ(on.entry, kUserEntry);
  const auto value = Read(HKEY_CURRENT_USER, kRun);
  ASSERT_TRUE(value);
  // Larger than MAX_PATH, as the test program may lie in a deep folder. The returned n leaves out
  // the closing null.
  wchar_t self[MAX_PATH * 4] = {};
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  // Quoted as a whole: the folder may hold blanks ("C:\Program Files").
  EXPECT_EQ(AsText(*value), L"\"" + std::wstring(self, n) + L"\"");
  const auto status = platform::QueryAutostart();
  EXPECT_TRUE(status.on);
  EXPECT_EQ(status.entry, kUserEntry);

  const auto off = platform::SetAutostart(false);
  EXPECT_EQ(off.problem, AutostartProblem::None) << off.detail;
  EXPECT_FALSE(Read(HKEY_CURRENT_USER, kRun));
  EXPECT_FALSE(platform::QueryAutostart().on);
  // Off twice is still off.
  EXPECT_EQ(platform::SetAutostart(false).problem, AutostartProblem::None);
}

TEST_F(AutostartWindows, TheTaskManagersSwitchCountsAndOnClearsIt) {
  // The entry names a program in another folder; the expectations below show that it still counts
  // as the agent's.
  Write(HKEY_CURRENT_USER, kRun, Text(L"\"C:\\elsewhere\\kovalo_agent.exe\""));
  // This data and the one written further down differ only in the first byte: with 3 the entry is
  // reported as off, with 2 as on.
  Value disabled{REG_BINARY, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  Write(HKEY_CURRENT_USER, kApproved, disabled);
  auto status = platform::QueryAutostart();
  EXPECT_FALSE(status.on);
  // Switched off is not the same as absent: the entry is still named.
  EXPECT_EQ(status.entry, kUserEntry);

  Write(HKEY_CURRENT_USER, kApproved, Value{REG_BINARY, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
  EXPECT_TRUE(platform::QueryAutostart().on);

  Write(HKEY_CURRENT_USER, kApproved, disabled);
  EXPECT_EQ(platform::SetAutostart(true).problem, AutostartProblem::None);
  // Switching on removes the switch's value instead of rewriting it; with none there, the Run
  // entry alone decides.
  EXPECT_FALSE(Read(HKEY_CURRENT_USER, kApproved));
  EXPECT_TRUE(platform::QueryAutostart().on);
}

TEST_F(AutostartWindows, AMachineWideEntryIsReportedAndCannotBeSwitchedOffHere) {
  Write(HKEY_LOCAL_MACHINE, kRun, Text(L"\"C:\\Program Files\\Kovalo\\kovalo_agent.exe\""));
  // Write says nothing when it is refused, so reading back shows whether the account has the
  // right. TearDown still runs after a skip.
  if (!Read(HKEY_LOCAL_MACHINE, kRun)) GTEST_SKIP() << "this account cannot write HKLM";
  auto status = platform::QueryAutostart();
  EXPECT_TRUE(status.on);
  EXPECT_EQ(status.entry, kMachineEntry);

  const auto off = platform::SetAutostart(false);
  // Expected even here, where the account has just shown that it can write below
  // HKEY_LOCAL_MACHINE.
  EXPECT_EQ(off.problem, AutostartProblem::CannotWrite);
  EXPECT_EQ(off.entry, kMachineEntry);
  EXPECT_NE(off.detail.find("Administrator"), std::string::npos) << off.detail;

  // The user's own entry decides when there is one.
  EXPECT_EQ(platform::SetAutostart(true).problem, AutostartProblem::None);
  EXPECT_EQ(platform::QueryAutostart().entry, kUserEntry);
}

}  // namespace
