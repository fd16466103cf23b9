// kovalo_agent: the desktop exchange agent.
#include <optional>
#include <string>

#include "agent/app/app.h"
#include "agent/app/command_line.h"
#include "platform/codepage.h"
#include "platform/gui/application.h"
#include "platform/memory.h"

int main(int argc, char** argv) {
  platform::KeepFreedMemory();
  // Options need no display: they work from a terminal or an installer.
  if (argc > 1) {
    if (std::optional<int> status = kovalo::RunCommandLineAction(argv[1])) return *status;
  }
  platform::gui::Initialize(argc, argv);
  std::optional<std::string> pa;
  if (argc > 1) pa = platform::FromSystem(argv[1]);
  kovalo::Main(pa);
}
