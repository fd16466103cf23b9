// The per-user setup program under Wine, silently (/S) as an administrator
// rolls it out: what it installs, registers and removes again, and the
// user's data that it never touches.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/temp_folder.h"
#include "tests/wine/wine_run.h"

namespace {

namespace fs = std::filesystem;
using kovalo::wine::RunWindowsProgram;
using kovalo::wine::WindowsFile;
using namespace std::chrono_literals;

const char kUninstallKey[] =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KovaloAgent";
const char kRunKey[] = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string SetupProgram() {
  for (const auto& entry : fs::directory_iterator(kovalo::wine::WindowsBuildDir())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("kovalo-agent-") && name.ends_with("-setup-x64.exe"))
      return entry.path().string();
  }
  return kovalo::wine::WindowsBuildDir() + "/kovalo-agent-setup-x64.exe";
}

// The Wine user's profile folder on this side (drive_c/users/NAME).
fs::path Profile() {
  const fs::path users = fs::path(kovalo::wine::WineEnvironment().front().second) / "drive_c/users";
  for (const auto& entry : fs::directory_iterator(users)) {
    if (entry.path().filename() != "Public" && fs::is_directory(entry.path() / "AppData"))
      return entry.path();
  }
  return users / "unknown";
}

// A value of the user's registry as `reg query` prints it; nothing when
// the key or value is missing.
std::optional<std::string> RegistryValue(const std::string& key, const std::string& value) {
  const auto run = RunWindowsProgram("reg", {"query", key, "/v", value}, {}, 60s);
  if (run.exit_code != 0) return std::nullopt;
  const auto at = run.out.find(value);
  return at == std::string::npos ? std::optional<std::string>() : run.out.substr(at);
}

bool Within(std::chrono::seconds limit, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(200ms);
  }
  return true;
}

TEST(SetupOnWindows, SilentInstallAndUninstallForTheUserAloneLeaveTheDataFolder) {
  KOVALO_REQUIRE_WINDOWS_PROGRAM(SetupProgram());
  const fs::path profile = Profile();
  const fs::path program_dir = profile / "AppData/Local/Programs/Kovalo Agent";
  const fs::path program = program_dir / "kovalo_agent.exe";
  const fs::path menu_entry =
      profile / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Kovalo Agent.lnk";
  // Settings and booking files of an earlier installation.
  const fs::path data = profile / "AppData/Roaming/kovalo_agent";
  fs::create_directories(data);
  kovalo::testing::WriteBytes((data / "config.ini").string(), "key = 4711-DEMO\r\n");

  const auto install = RunWindowsProgram(SetupProgram(), {"/S"}, {}, 180s);
  ASSERT_EQ(install.exit_code, std::optional<int>(0)) << install.out << install.err;
  EXPECT_TRUE(fs::is_regular_file(program));
  EXPECT_TRUE(fs::is_regular_file(program_dir / "KOVALO.dll"));
  EXPECT_TRUE(fs::is_regular_file(program_dir / "sdk/kovalo_inquiry.h"));
  EXPECT_TRUE(fs::is_regular_file(menu_entry));
  const auto uninstall_string = RegistryValue(kUninstallKey, "UninstallString");
  ASSERT_TRUE(uninstall_string.has_value());
  EXPECT_NE(uninstall_string->find("uninstall.exe"), std::string::npos) << *uninstall_string;
  const auto run_value = RegistryValue(kRunKey, "Kovalo Agent");
  ASSERT_TRUE(run_value.has_value()) << "started with the session by default";
  EXPECT_NE(run_value->find("kovalo_agent.exe"), std::string::npos) << *run_value;

  // The uninstaller copies itself away and returns at once; its copy works on.
  const auto uninstall =
      RunWindowsProgram((program_dir / "uninstall.exe").string(), {"/S"}, {}, 120s);
  ASSERT_EQ(uninstall.exit_code, std::optional<int>(0)) << uninstall.out << uninstall.err;
  EXPECT_TRUE(Within(60s, [&] { return !fs::exists(program_dir); }))
      << "left: " << program_dir.string();
  EXPECT_FALSE(fs::exists(menu_entry));
  EXPECT_FALSE(RegistryValue(kUninstallKey, "UninstallString").has_value());
  EXPECT_FALSE(RegistryValue(kRunKey, "Kovalo Agent").has_value());
  EXPECT_EQ(kovalo::testing::ReadBytes((data / "config.ini").string()), "key = 4711-DEMO\r\n");
  fs::remove_all(data);
}

}  // namespace
