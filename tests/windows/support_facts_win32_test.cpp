// What the support report asks of Windows: the system's name, the desktop
// folder, the program's own arguments and proxy texts shown without their
// credentials.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/service_probe.h"
#include "platform/support_facts.h"

namespace {

TEST(SupportFactsWindows, TheSystemItsDesktopAndTheArguments) {
  const std::string system = platform::SystemDescription();
  EXPECT_TRUE(system.starts_with("Windows ")) << system;
  EXPECT_NE(system.find(" Build "), std::string::npos) << system;
  const std::optional<std::string> desktop = platform::DesktopFolder();
  ASSERT_TRUE(desktop.has_value());
  const DWORD attributes = GetFileAttributesA(desktop->c_str());
  EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u) << *desktop;
  EXPECT_FALSE(desktop->ends_with("\\"));
  // gtest's own options are left in the command line it was started with.
  for (const std::string& arg : platform::ProgramArguments())
    EXPECT_FALSE(arg.ends_with(".exe")) << "the program's own name: " << arg;
}

TEST(SupportFactsWindows, AProxyTextLosesItsCredentials) {
  EXPECT_EQ(platform::WithoutCredentials("http://DOM\\anna:ge@heim@proxy:8080"),
            "http://***:***@proxy:8080");
}

}  // namespace
